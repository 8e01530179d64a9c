// What the page keeps, counted from React's fibers (props, hook state and memoised values) and the
// store they lead to: objects by constructor, arrays, distinct strings, typed arrays and their
// buffers, and every array of 10,000 elements or more with the path it was first reached by.
// Module-level caches (WeakMaps keyed by a record list) are not reachable from there and not
// counted. Appended to a window script by bench-memory.sh; `census()` answers a plain object.
const census = () => {
  const root = document.getElementById("root");
  const containerKey = Object.keys(root).find((k) => k.startsWith("__reactContainer"));
  const seen = new Set();
  const strings = new Set();
  const byType = {};
  const bigArrays = [];
  let typedBytes = 0;
  const buffers = new Map();
  const stack = [[root[containerKey], "fiber"]];
  const add = (value, path) => {
    if (typeof value === "string") strings.add(value);
    else if (value !== null && typeof value === "object" && !seen.has(value) && !(value instanceof Node))
      stack.push([value, path]);
  };
  while (stack.length > 0) {
    const [value, path] = stack.pop();
    if (seen.has(value)) continue;
    seen.add(value);
    const type = value.constructor?.name ?? "Object(null proto)";
    const entry = (byType[type] ??= { count: 0, elements: 0 });
    entry.count++;
    if (ArrayBuffer.isView(value)) {
      typedBytes += value.byteLength;
      if (!buffers.has(value.buffer)) buffers.set(value.buffer, `${path} (${type})`);
      continue;
    }
    if (value instanceof ArrayBuffer) continue;
    if (Array.isArray(value)) {
      entry.elements += value.length;
      if (value.length >= 10000) bigArrays.push({ path, length: value.length });
      for (let i = 0; i < value.length; i++) add(value[i], `${path}[]`);
      continue;
    }
    if (value instanceof Map || value instanceof Set) {
      entry.elements += value.size;
      if (value.size >= 10000) bigArrays.push({ path: `${path} (${type})`, length: value.size });
      for (const [k, v] of value instanceof Map ? value : [...value].map((v) => [v, v])) {
        add(k, `${path}.key`);
        add(v, `${path}.value`);
      }
      continue;
    }
    if (value instanceof WeakMap || value instanceof WeakSet) continue;
    // A fiber's own path is its component's name: what it keeps is found by hook or prop below it.
    const component = "elementType" in value && "memoizedState" in value ? value.type : undefined;
    const named = typeof component === "function" ? `<${component.name}>` : path;
    const short = named.length > 160 ? `…${named.slice(-160)}` : named;
    for (const key of Object.keys(value)) {
      if (key === "stateNode" || key === "_owner" || key === "_debugOwner") continue;
      // Getters are not run: a lazily made value (a search index) is counted once it exists.
      if (Object.getOwnPropertyDescriptor(value, key)?.get) continue;
      // Fiber links are many; their paths say nothing about the page's data.
      const link = key === "child" || key === "sibling" || key === "return" || key === "alternate";
      add(value[key], link ? short : `${short}.${key}`);
    }
  }
  let stringChars = 0;
  for (const s of strings) stringChars += s.length;
  const top = Object.entries(byType)
    .sort((a, b) => b[1].count - a[1].count)
    .slice(0, 12);
  return {
    objects: seen.size,
    strings: strings.size,
    stringChars,
    typedBytes,
    byType: Object.fromEntries(top),
    bigArrays: bigArrays.sort((a, b) => b.length - a.length).slice(0, 20),
    // Typed arrays' buffers of 64 KiB and more, with the path that first reached them: a view keeps
    // its whole buffer alive.
    buffers: [...buffers]
      .filter(([buffer]) => buffer.byteLength >= 65536)
      .map(([buffer, path]) => ({ path, bytes: buffer.byteLength })),
  };
};
