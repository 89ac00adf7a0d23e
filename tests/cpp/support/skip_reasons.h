// Why a test skipped, where the test command reads it. GoogleTest's JSON
// results say that a test skipped but not why; every skip's message is kept
// in the test's "skip_reason" property there (scripts/test.sh names each in
// its summary).
//
// A test that runs one case per volume kind skips a kind alone: the case
// says so with skip_case() and the loop goes on to the next kind, whose case
// still runs (FuseVolume::make does this for the volume it could not
// mount). The reasons of such a test's skipped cases are kept as above, and
// a test none of whose cases ran (none reported by case_ran()) ends as
// skipped, never as passed.
#pragma once

#include <string>

namespace testsupport {

// The case `what` of the running test cannot run here, for `why`.
void skip_case(const std::string& what, const std::string& why);
// A case of the running test ran.
void case_ran();

}  // namespace testsupport
