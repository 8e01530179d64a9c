#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace celqor {

// USB properties of a listed port.
struct UsbPortDetails {
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::optional<std::string> serial_number;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
};

// One serial port as the system lists it: its device path and, for USB ports, their properties.
struct ListedPort {
  std::string name;
  std::optional<UsbPortDetails> usb;
};

// One port as answered to the page. Optional members are left out of the JSON when absent.
struct PortInfo {
  std::string name;
  std::string label;
  std::optional<std::string> probe_type;
  std::optional<uint16_t> vid;
  std::optional<uint16_t> pid;
  std::optional<std::string> serial_number;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
};

// "ST-LINK", "J-LINK", "CMSIS-DAP" or "USB-UART": the first rule whose vendor id matches, or one of
// whose words occurs in the ASCII-lower-cased "{manufacturer} {product}". The product id and the
// port's name play no part.
std::string_view classify_usb_probe(uint16_t vid, std::optional<std::string_view> manufacturer,
                                    std::optional<std::string_view> product);

// A listed port as answered: USB ports get a probe type and the label "{name} [{type}]" plus
// " - {product}" when the product text is not blank; other ports only their name as label.
PortInfo describe_port(const ListedPort& port);

// Probe ports first (ST-LINK, J-LINK, CMSIS-DAP, USB-UART, then non-USB), equal kinds by name
// compared byte by byte; stable, so equal names keep their listed order.
void order_ports(std::vector<PortInfo>& ports);

// The JSON array of PortInfo records.
std::string port_list_json(const std::vector<PortInfo>& ports);

// Lists the machine's tty devices known to udev. Failure: the reason as text.
Result<std::vector<ListedPort>> enumerate_serial_ports();

}  // namespace celqor
