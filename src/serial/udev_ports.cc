// enumerate_serial_ports: the tty devices of udev with the USB properties of their parent device.
#include <libudev.h>

#include <cerrno>
#include <charconv>
#include <memory>

#include "base/os_error.h"
#include "serial/port_list.h"

namespace celqor {
namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::optional<std::string> sysattr(udev_device* device, const char* name) {
  const char* value = udev_device_get_sysattr_value(device, name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<uint16_t> hex_id(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  uint16_t value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value, 16);
  if (ec != std::errc() || ptr != end || text->empty()) return std::nullopt;
  return value;
}

// USB properties from the tty's USB device ancestor; nullopt when the port is not on USB.
std::optional<UsbPortDetails> usb_details(udev_device* tty) {
  // Not owned: a parent lives as long as its child.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
  if (!usb) return std::nullopt;
  const auto vid = hex_id(sysattr(usb, "idVendor"));
  const auto pid = hex_id(sysattr(usb, "idProduct"));
  if (!vid || !pid) return std::nullopt;
  UsbPortDetails details;
  details.vid = *vid;
  details.pid = *pid;
  details.serial_number = sysattr(usb, "serial");
  details.manufacturer = sysattr(usb, "manufacturer");
  details.product = sysattr(usb, "product");
  return details;
}

}  // namespace

Result<std::vector<ListedPort>> enumerate_serial_ports() {
  UdevPtr<udev> context(udev_new());
  if (!context) return make_error(last_os_error_text());
  UdevPtr<udev_enumerate> scan(udev_enumerate_new(context.get()));
  if (!scan) return make_error(last_os_error_text());
  if (int rc = udev_enumerate_add_match_subsystem(scan.get(), "tty"); rc < 0) {
    return make_error(os_error_text(-rc));
  }
  if (int rc = udev_enumerate_scan_devices(scan.get()); rc < 0) {
    return make_error(os_error_text(-rc));
  }

  std::vector<ListedPort> ports;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get())) {
    const char* syspath = udev_list_entry_get_name(entry);
    UdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), syspath));
    if (!device) continue;  // vanished since the scan
    const char* node = udev_device_get_devnode(device.get());
    // Virtual terminals and pseudo-terminals have no parent device; they are no serial ports.
    if (!node || !udev_device_get_parent(device.get())) continue;
    ports.push_back(ListedPort{node, usb_details(device.get())});
  }
  return ports;
}

}  // namespace celqor
