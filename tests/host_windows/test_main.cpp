// The Windows host's tests. Started as "--second-start ARGS..." the binary
// plays a second start of the host instead: it hands ARGS to the running
// instance and exits 0, or exits 3 when it found none and would have run as
// the instance itself.

#include "host_text.h"
#include "single_instance.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--second-start") == 0) {
        // As the host reads them: UTF-16 from the command line, not argv.
        std::vector<std::string> arguments = velmina::ReadCommandLineArguments();
        arguments.erase(arguments.begin());
        return velmina::EnsureSingleInstance(arguments) ? 3 : 0;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
