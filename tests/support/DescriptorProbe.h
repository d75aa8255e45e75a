#pragma once
// A stand-in child program for tests that children inherit no descriptor of ours: a python
// script that writes the descriptors it was started with ("0 1 2") to a report file, written
// under another name and renamed, so a reader never sees it half-written.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testing_support {

inline void WriteDescriptorProbe(const std::filesystem::path& program, const std::filesystem::path& report) {
    std::filesystem::create_directories(program.parent_path());
    {
        const std::string part = report.string() + ".part";
        std::ofstream out(program);
        out << "#!/usr/bin/python3\n"
               "import os\n"
               "def live(n):\n"
               "    try:\n"
               "        os.fstat(int(n))\n"
               "        return True\n"
               "    except OSError:\n"
               "        return False\n"
               "names = sorted((n for n in os.listdir('/proc/self/fd') if live(n)), key=int)\n"
               "with open('"
            << part << "', 'w') as f:\n    f.write(' '.join(names))\nos.rename('" << part << "', '"
            << report.string() << "')\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// The report once it exists (waiting generously for a child that runs on its own); empty when
// none came.
inline std::string AwaitDescriptorReport(const std::filesystem::path& report) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(report);
    std::string names;
    std::getline(in, names);
    return names;
}

}  // namespace testing_support
