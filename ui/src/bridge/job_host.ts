// The worker jobs' host over a bridge: the commands a job asks for, called with the bridge's typed
// command map and answer checks.

import type { JobHost } from "../model/jobs/job.ts";
import { callCommand } from "./commands.ts";
import type { Bridge } from "./types.ts";

export function bridgeJobHost(bridge: Bridge): JobHost {
  return {
    streamColumns: (bytes, verifyCrc) => callCommand(bridge, "parse_stream_columns", { bytes, verifyCrc }),
  };
}
