/*
 * Covers the steps from a listed port to the page's JSON, then the real listing on the running
 * machine. Tables feed classify_usb_probe directly and describe_port through port_list_json, so
 * the expected answers are complete strings. The ordering test sends its ports through
 * describe_port first, since order_ports ranks by the probe type that step fills in. Apart from
 * the last test, the input is made up and needs no device.
 */
#include "serial/port_list.h"

#include <gtest/gtest.h>

#include <ostream>

namespace celqor {
namespace {

// One call of classify_usb_probe and its answer. The texts are views and the other strings plain
// pointers, so cases must be built from literals, which live for the whole run; a view of a
// temporary string would dangle before the test body reads it.
struct ClassifyCase {
  const char* name;
  uint16_t vid;
  std::optional<std::string_view> manufacturer;
  std::optional<std::string_view> product;
  const char* expected;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }
};

class ClassifyUsbProbe : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyUsbProbe, FirstMatchingRuleDecides) {
  const ClassifyCase& c = GetParam();
  // The answer is a string_view, so the comparison with the `const char*` is by characters, not by
  // address.
  EXPECT_EQ(classify_usb_probe(c.vid, c.manufacturer, c.product), c.expected);
}

// The vendor id and the words are tried apart from each other: 0x1366 without texts is J-LINK by
// its id alone, while "J-Link OB" under 0x1234 is J-LINK by its word alone. The lambda at the end
// makes the case name part of the test name, so names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, ClassifyUsbProbe,
    ::testing::Values(
        ClassifyCase{"st_vendor", 0x0483, std::nullopt, "STM32 STLink", "ST-LINK"},
        // Rule 1 comes before the SEGGER word of rule 2.
        ClassifyCase{"st_vendor_wins_over_segger", 0x0483, "SEGGER", std::nullopt, "ST-LINK"},
        ClassifyCase{"jlink_word_any_vendor", 0x1234, std::nullopt, "J-Link OB", "J-LINK"},
        ClassifyCase{"segger_vendor", 0x1366, std::nullopt, std::nullopt, "J-LINK"},
        ClassifyCase{"segger_word_upper", 0x0001, "SEGGER", "Debug", "J-LINK"},
        ClassifyCase{"rpi_vendor_any_text", 0x2E8A, "Acme", "Serial", "CMSIS-DAP"},
        ClassifyCase{"nxp_vendor", 0x1FC9, std::nullopt, std::nullopt, "CMSIS-DAP"},
        ClassifyCase{"arm_vendor", 0x0D28, std::nullopt, std::nullopt, "CMSIS-DAP"},
        ClassifyCase{"daplink_word", 0x0001, std::nullopt, "DAPLink CMSIS-DAP", "CMSIS-DAP"},
        ClassifyCase{"mcu_link_word", 0x0001, "NXP", "MCU-LINK", "CMSIS-DAP"},
        ClassifyCase{"picoprobe_inside_word", 0x0001, std::nullopt, "mypicoprobe2", "CMSIS-DAP"},
        // Words inside longer words count.
        ClassifyCase{"stlink_inside_word", 0x0001, "xSTLINKv3x", std::nullopt, "ST-LINK"},
        ClassifyCase{"unknown_no_texts", 0x10C4, std::nullopt, std::nullopt, "USB-UART"},
        ClassifyCase{"ftdi", 0x0403, "FTDI", "FT232R USB UART", "USB-UART"},
        // Manufacturer and product are joined by a blank: no word across the seam.
        ClassifyCase{"no_word_across_seam", 0x0001, "st-", "link", "USB-UART"},
        // Only ASCII letters are lower-cased; a non-ASCII lookalike does not match.
        ClassifyCase{"non_ascii_not_folded", 0x0001, std::nullopt, "J\xC5\x81INK", "USB-UART"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a USB port with a fixed product id, as no rule depends on it. The serial number comes
// last and defaults to absent, so that most cases can leave it out.
ListedPort usb(std::string name, uint16_t vid, std::optional<std::string> manufacturer,
               std::optional<std::string> product, std::optional<std::string> serial = {}) {
  // The braces fill the members in declared order: serial number, then manufacturer, then product,
  // unlike the parameters above. All three have the same type, so a swap would still compile.
  return ListedPort{std::move(name), UsbPortDetails{vid, 0x3748, std::move(serial),
                                                    std::move(manufacturer), std::move(product)}};
}

// A port and the whole JSON array expected for it. Comparing the full text also fixes the order of
// the keys and shows that absent members leave no key behind.
struct DescribeCase {
  const char* name;
  ListedPort port;
  const char* json;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }
};

class DescribePort : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribePort, LabelAndPresentKeys) {
  // port_list_json takes a vector, hence the braces that make a list of one port.
  EXPECT_EQ(port_list_json({describe_port(GetParam().port)}), GetParam().json);
}

// Ids appear in decimal in the JSON: 0x0483 is 1155, 0x10C4 is 4292 and the helper's 0x3748 is
// 14152. Adjacent raw strings are joined by the compiler without a separator, so each piece must
// carry its own commas.
INSTANTIATE_TEST_SUITE_P(
    Ports, DescribePort,
    ::testing::Values(
        DescribeCase{"stlink_with_product",
                     usb("/dev/ttyACM0", 0x0483, "STMicroelectronics", "STM32 STLink", "0669FF"),
                     R"([{"name":"/dev/ttyACM0","label":"/dev/ttyACM0 [ST-LINK] - STM32 STLink",)"
                     R"("probeType":"ST-LINK","vid":1155,"pid":14152,"serialNumber":"0669FF",)"
                     R"("manufacturer":"STMicroelectronics","product":"STM32 STLink"}])"},
        // No texts: only name, label, probeType, vid and pid.
        DescribeCase{"usb_without_texts", usb("/dev/ttyUSB0", 0x10C4, std::nullopt, std::nullopt),
                     R"([{"name":"/dev/ttyUSB0","label":"/dev/ttyUSB0 [USB-UART]",)"
                     R"("probeType":"USB-UART","vid":4292,"pid":14152}])"},
        // A blank product is kept as given but left out of the label.
        DescribeCase{"blank_product", usb("/dev/ttyUSB1", 0x10C4, std::nullopt, "   "),
                     R"([{"name":"/dev/ttyUSB1","label":"/dev/ttyUSB1 [USB-UART]",)"
                     R"("probeType":"USB-UART","vid":4292,"pid":14152,"product":"   "}])"},
        // The serial number is not searched for words.
        DescribeCase{"stlink_only_in_serial",
                     usb("/dev/ttyUSB2", 0x10C4, std::nullopt, std::nullopt, "stlink"),
                     R"([{"name":"/dev/ttyUSB2","label":"/dev/ttyUSB2 [USB-UART]",)"
                     R"("probeType":"USB-UART","vid":4292,"pid":14152,"serialNumber":"stlink"}])"},
        DescribeCase{"builtin_uart", ListedPort{"/dev/ttyS0", std::nullopt},
                     R"([{"name":"/dev/ttyS0","label":"/dev/ttyS0"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

// Describes and orders the ports and returns their names. A port with a serial number gets it
// appended after "#", as in "/dev/x#second", which is the only way to tell two ports of the same
// name apart in the result.
std::vector<std::string> ordered_names(const std::vector<ListedPort>& listed) {
  std::vector<PortInfo> ports;
  for (const ListedPort& p : listed) ports.push_back(describe_port(p));
  order_ports(ports);
  std::vector<std::string> names;
  for (const PortInfo& p : ports)
    names.push_back(p.name + (p.serial_number ? "#" + *p.serial_number : ""));
  return names;
}

// The inputs are chosen so that a plain sort by name would fail. In kinds_then_names, ttyS0 ends
// up last although "S" sorts before "U", because it is not on USB. In rank_order the names a to d
// run against the ranks, and "/dev/0" would otherwise come first. In stable, sorting by serial
// number would put "first" ahead of "second".
TEST(OrderPorts, ProbesFirstThenByNameStable) {
  struct Case {
    const char* name;
    std::vector<ListedPort> listed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"kinds_then_names",
       {usb("/dev/ttyUSB0", 0x0403, std::nullopt, std::nullopt),
        usb("/dev/ttyACM1", 0x0483, std::nullopt, std::nullopt),
        ListedPort{"/dev/ttyS0", std::nullopt},
        usb("/dev/ttyACM0", 0x0483, std::nullopt, std::nullopt)},
       {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyS0"}},
      {"rank_order",
       {usb("/dev/a", 0x0001, std::nullopt, std::nullopt),
        usb("/dev/b", 0x2E8A, std::nullopt, std::nullopt),
        usb("/dev/c", 0x1366, std::nullopt, std::nullopt),
        usb("/dev/d", 0x0483, std::nullopt, std::nullopt), ListedPort{"/dev/0", std::nullopt}},
       {"/dev/d", "/dev/c", "/dev/b", "/dev/a", "/dev/0"}},
      // Byte order: a prefix first, upper case before lower case.
      {"byte_order",
       {ListedPort{"/dev/ttyb", std::nullopt}, ListedPort{"/dev/ttyS10", std::nullopt},
        ListedPort{"/dev/ttyS1", std::nullopt}},
       {"/dev/ttyS1", "/dev/ttyS10", "/dev/ttyb"}},
      // Equal rank and name keep the listed order.
      {"stable",
       {usb("/dev/x", 0x0001, std::nullopt, std::nullopt, "second"),
        usb("/dev/x", 0x0001, std::nullopt, std::nullopt, "first")},
       {"/dev/x#second", "/dev/x#first"}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the name tells which
  // one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(ordered_names(c.listed), c.expected) << c.name;
  }
}

TEST(EnumerateSerialPorts, ListsWithoutFailingOnThisMachine) {
  // Whatever the machine has (often nothing in a container): the listing itself succeeds and
  // every port has a device path.
  const Result<std::vector<ListedPort>> listed = enumerate_serial_ports();
  // ASSERT, because the loop below dereferences the result, which holds a list only on success.
  ASSERT_TRUE(listed.ok()) << listed.error();
  // rfind with position 0 can match only at the start, so 0 means the name begins with "/dev/". An
  // empty list passes.
  for (const ListedPort& p : *listed) EXPECT_EQ(p.name.rfind("/dev/", 0), 0u) << p.name;
}

}  // namespace
}  // namespace celqor
