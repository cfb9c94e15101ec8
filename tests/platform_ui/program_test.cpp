// A whole program on the run time, from its start to the end of its process.
#include <gtest/gtest.h>

#include "tests/platform_ui/probe_process.h"

namespace {

using platform::testing::Outcome;

Outcome RunProbe(const QString& mode) { return platform::testing::RunProbe(RUN_PROBE, mode); }

TEST(Program, EscClosesTheWindowAndTheProcessExitsZeroAfterItsCleanupRoutines) {
  const Outcome outcome = RunProbe("esc");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "created;open:1;loop-ended:0;cleanup-1;cleanup-2;");
}

TEST(Program, AFatalErrorInTheCreationHandlerExitsMinusOneWithoutCleanup) {
  const Outcome outcome = RunProbe("fatal-in-handler");
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(outcome.output, QStringLiteral("created;box:错误;"));
}

// An exception that leaves the routine of a thread the program started ends the program through
// the run time's fatal error, box and exit code -1, never through an abort.
TEST(Program, AnExceptionLeavingAThreadIsAFatalError) {
  struct Case {
    const char* mode;
    const char* message;
  };
  const Case cases[] = {
      {"throw-on-thread", "错误信息：未处理的异常：坏了"},
      {"bad-alloc-on-thread", "错误信息：分配内存失败!"},
      {"throw-in-helper-on-thread", "错误信息：未处理的异常：vector::_M_default_append"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome outcome = RunProbe(c.mode);
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(outcome.output,
              QStringLiteral("created;open:1;box:错误;text:运行时出错!##%1#;").arg(QString::fromUtf8(c.message)));
  }
}

TEST(Program, TheLoopIsSkippedWhenNoWindowIsLeft) {
  const Outcome outcome = RunProbe("close-in-handler");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "created;open:0;loop-ended:0;cleanup-1;cleanup-2;");
}

}  // namespace
