/*
 * Emits the same event before and after the gate is revoked, and expects the host to have recorded
 * just the first, name and payload intact.
 */
#include "app/low_disk_watcher.h"

#include <gtest/gtest.h>

#include "support/recording_host.h"

namespace {

TEST(LowDiskWatcher, GateStopsSendingOnceRevoked) {
  testsupport::RecordingHost host;
  app::EventGate gate(&host);
  gate.emit("low-disk-space", nlohmann::json("/ (4.2% free)"));
  gate.revoke();
  gate.emit("low-disk-space", nlohmann::json("/ (4.2% free)"));
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, "low-disk-space");
  EXPECT_EQ(host.events[0].second, "/ (4.2% free)");
}

}  // namespace
