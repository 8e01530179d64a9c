/*
 * Turns listed serial ports into labelled entries: describe_port names the kind of USB probe
 * through classify_usb_probe and builds the label, order_ports puts recognised probes first, and
 * port_list_json writes the list as JSON. kProbeRules drives both the recognition and the sorting,
 * so the order of its rows matters twice.
 */
#include "serial/port_list.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/json_writer.h"

namespace celqor {
namespace {

struct ProbeRule {
  std::string_view type;
  std::array<uint16_t, 3> vendor_ids;     // 0 = unused slot
  std::array<std::string_view, 4> words;  // empty = unused slot
};

// An earlier row wins: a device with vendor id 0x1366 whose product holds "stlink" is ST-LINK.
// Words must be lower case, like the text they are sought in.
constexpr std::array<ProbeRule, 3> kProbeRules{{
    {"ST-LINK", {0x0483, 0, 0}, {"st-link", "stlink", "", ""}},
    {"J-LINK", {0x1366, 0, 0}, {"j-link", "jlink", "segger", ""}},
    {"CMSIS-DAP", {0x0D28, 0x1FC9, 0x2E8A}, {"cmsis-dap", "daplink", "mcu-link", "picoprobe"}},
}};
constexpr std::string_view kUsbUart = "USB-UART";

// Gives 0 to 2 for the table rows, 3 for any other probe type and 4 for ports without one.
int rank(const std::optional<std::string>& probe_type) {
  if (!probe_type) return 4;
  for (size_t i = 0; i < kProbeRules.size(); ++i) {
    if (*probe_type == kProbeRules[i].type) return static_cast<int>(i);
  }
  return 3;
}

bool is_blank_text(std::string_view text) { return trim_ascii(text).empty(); }

}  // namespace

std::string_view classify_usb_probe(uint16_t vid, std::optional<std::string_view> manufacturer,
                                    std::optional<std::string_view> product) {
  std::string text(manufacturer.value_or(""));
  // The space stops a word from matching across the two names: "ST" and "Link" give "st link", not
  // "stlink".
  text += ' ';
  text += product.value_or("");
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const ProbeRule& rule : kProbeRules) {
    for (uint16_t id : rule.vendor_ids) {
      // Without the test for 0, a device with vendor id 0 would match the unused slots.
      if (id != 0 && id == vid) return rule.type;
    }
    for (std::string_view word : rule.words) {
      // find reports an empty word at position 0 of any text, so an unused slot would match every
      // device.
      if (!word.empty() && text.find(word) != std::string::npos) return rule.type;
    }
  }
  return kUsbUart;
}

PortInfo describe_port(const ListedPort& port) {
  PortInfo info;
  info.name = port.name;
  info.label = port.name;
  if (!port.usb) return info;
  const UsbPortDetails& usb = *port.usb;
  const std::string_view type = classify_usb_probe(usb.vid, usb.manufacturer, usb.product);
  info.probe_type = std::string(type);
  info.label = port.name + " [" + std::string(type) + "]";
  if (usb.product && !is_blank_text(*usb.product)) info.label += " - " + *usb.product;
  info.vid = usb.vid;
  info.pid = usb.pid;
  info.serial_number = usb.serial_number;
  info.manufacturer = usb.manufacturer;
  info.product = usb.product;
  return info;
}

void order_ports(std::vector<PortInfo>& ports) {
  std::stable_sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
    const int ra = rank(a.probe_type);
    const int rb = rank(b.probe_type);
    if (ra != rb) return ra < rb;
    // Byte order is not numeric order: COM10 comes before COM2.
    return a.name < b.name;  // std::string compares bytes as unsigned char
  });
}

std::string port_list_json(const std::vector<PortInfo>& ports) {
  JsonWriter out;
  out.begin_array();
  for (const PortInfo& p : ports) {
    out.begin_object();
    out.key("name").string(p.name);
    out.key("label").string(p.label);
    // Members without a value are left out rather than written as null; ids go out as decimal
    // numbers, 0x0483 as 1155.
    if (p.probe_type) out.key("probeType").string(*p.probe_type);
    if (p.vid) out.key("vid").uint(*p.vid);
    if (p.pid) out.key("pid").uint(*p.pid);
    if (p.serial_number) out.key("serialNumber").string(*p.serial_number);
    if (p.manufacturer) out.key("manufacturer").string(*p.manufacturer);
    if (p.product) out.key("product").string(*p.product);
    out.end_object();
  }
  out.end_array();
  return std::move(out).take();
}

}  // namespace celqor
