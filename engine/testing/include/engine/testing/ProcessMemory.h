// How much memory this test process holds, as the system counts it, for tests that check that
// nothing the size of a hostile input was allocated. Figures in kilobytes, -1 when unknown.
#pragma once

namespace engine_test {

// The pages of the process in memory now.
long residentKilobytes();
// The most pages of the process in memory at any time so far.
long peakResidentKilobytes();
// The most memory the process has had reserved for it at any time so far (address space on
// Linux, committed memory on Windows): a large block allocated but never touched raises it while
// the resident peak stays where it was.
long peakReservedKilobytes();

}  // namespace engine_test
