#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/instance_ownership.hpp"

namespace talvo::gtk {
namespace {

constexpr const char* kIdentifier = "os.orvane.talvo";

// The deadline a launch gives its hand-over when it starts now.
std::chrono::steady_clock::time_point patience_from_now() {
  return std::chrono::steady_clock::now() + kHandOverPatience;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvo-instance-XXXXXX").string();
    path_ = std::filesystem::canonical(::mkdtemp(pattern.data())).string();
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(InstanceBusNameTest, OneNamePerFolderHoweverItIsWritten) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "data/os.orvane.talvo");
  std::filesystem::create_directories(temp / "data/x");
  std::filesystem::create_directory_symlink(temp / "data", temp / "link");
  const std::string name = instance_bus_name(kIdentifier, temp / "data/os.orvane.talvo");
  EXPECT_TRUE(g_dbus_is_name(name.c_str()) && !g_dbus_is_unique_name(name.c_str())) << name;
  EXPECT_EQ(name.rfind("os.orvane.talvo.", 0), 0u) << name;

  for (const std::string& same : {temp / "data/os.orvane.talvo/", temp / "data/./os.orvane.talvo",
                                  temp / "link/os.orvane.talvo", temp / "data/x/../os.orvane.talvo"})
    EXPECT_EQ(instance_bus_name(kIdentifier, same), name) << same;
  // A folder not made yet is named through its nearest existing ancestor.
  EXPECT_EQ(instance_bus_name(kIdentifier, temp / "link/new/os.orvane.talvo"),
            instance_bus_name(kIdentifier, temp / "data/new/os.orvane.talvo"));
  for (const std::string& other : {temp / "data", temp / "data/os.orvane.talvo2", temp / "data/new/os.orvane.talvo"})
    EXPECT_NE(instance_bus_name(kIdentifier, other), name) << other;
}

// A variable as it was, put back when the test ends.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() { value_ ? setenv(name_, value_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// A bus of the test's own, and connections to it that stand for separate programs.
class InstanceOwnershipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    for (GDBusConnection* c : connections_) {
      g_dbus_connection_close_sync(c, nullptr, nullptr);
      g_object_unref(c);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // The test bus takes the display and the session bus variables; later tests need them.
  SavedVariable display_{"DISPLAY"};
  SavedVariable session_bus_{"DBUS_SESSION_BUS_ADDRESS"};

  GDBusConnection* program() {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(c, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    connections_.push_back(c);
    return c;
  }

  // A later launch claims on a thread of its own while this one's event loop answers it,
  // as the running program's loop would.
  static InstanceOwnership::Claim claim_as_later_launch(InstanceOwnership& launch, const std::string& startup_id) {
    std::atomic<bool> done = false;
    InstanceOwnership::Claim claim = InstanceOwnership::Claim::Alone;
    std::thread later([&] {
      claim = launch.claim(startup_id, patience_from_now());
      done = true;
      g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    later.join();
    return claim;
  }

  TempFolder temp_;
  GTestDBus* bus_ = nullptr;
  std::vector<GDBusConnection*> connections_;
};

TEST_F(InstanceOwnershipTest, ALaterLaunchOnTheFolderHandsOverToTheRunningCopy) {
  using Claim = InstanceOwnership::Claim;
  const std::string folder = temp_ / "data/os.orvane.talvo";
  std::vector<std::string> presented;
  bool has_window = true;
  InstanceOwnership running(program(), kIdentifier, folder, [&](const std::string& startup_id) {
    presented.push_back(startup_id);
    return has_window;
  });
  ASSERT_EQ(running.claim("", patience_from_now()), Claim::Owner);

  GDBusConnection* later_program = program();
  InstanceOwnership later(later_program, kIdentifier, folder, [](const std::string&) { return true; });
  EXPECT_EQ(claim_as_later_launch(later, "launch_TIME42"), Claim::HandedOver);
  EXPECT_EQ(presented, std::vector<std::string>{"launch_TIME42"});

  // A launch on another folder is a copy of its own.
  InstanceOwnership elsewhere(later_program, kIdentifier, temp_ / "other/os.orvane.talvo",
                              [](const std::string&) { return true; });
  EXPECT_EQ(elsewhere.claim("", patience_from_now()), Claim::Owner);
  elsewhere.release();

  // The running copy's window is gone: the launch goes on alone rather than end.
  has_window = false;
  EXPECT_EQ(claim_as_later_launch(later, ""), Claim::Alone);

  // Once the running copy has let the name go, the next launch owns it.
  running.release();
  EXPECT_EQ(claim_as_later_launch(later, ""), Claim::Owner);
  EXPECT_EQ(presented.size(), 2u);
}

// The running copy is stopped (or busy): nothing iterates the loop that would answer it. The
// later launch gives up by its deadline and runs on its own.
TEST_F(InstanceOwnershipTest, ARunningCopyThatDoesNotAnswerLeavesTheLaterLaunchAloneByItsDeadline) {
  using Claim = InstanceOwnership::Claim;
  const std::string folder = temp_ / "data/os.orvane.talvo";
  int asked = 0;
  InstanceOwnership running(program(), kIdentifier, folder, [&](const std::string&) {
    ++asked;
    return true;
  });
  ASSERT_EQ(running.claim("", patience_from_now()), Claim::Owner);

  InstanceOwnership later(program(), kIdentifier, folder, [](const std::string&) { return true; });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(later.claim("", started + kHandOverPatience), Claim::Alone);
  // Generous for a loaded machine, and far below what one unbounded bus call waits (25 s).
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHandOverPatience + std::chrono::seconds(5));
  EXPECT_EQ(asked, 0);

  // The copy that wakes up answers the stale request harmlessly and still owns the name.
  while (asked == 0) g_main_context_iteration(nullptr, TRUE);
  InstanceOwnership next(program(), kIdentifier, folder, [](const std::string&) { return true; });
  EXPECT_EQ(claim_as_later_launch(next, ""), Claim::HandedOver);
}

TEST_F(InstanceOwnershipTest, WithoutABusALaunchRunsAlone) {
  InstanceOwnership alone(nullptr, kIdentifier, temp_ / "data", [](const std::string&) { return true; });
  EXPECT_EQ(alone.claim("", patience_from_now()), InstanceOwnership::Claim::Alone);
}

}  // namespace
}  // namespace talvo::gtk
