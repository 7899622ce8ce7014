#pragma once
// Machine: what a benchmark ran on, printed with its figures: a ratio to numpy moves with the
// processor, the cores the run may use and numpy's version, so a figure means little without them.

#include <cstdio>
#include <fstream>
#include <string>

#include "run/RunSettings.h"

namespace varneska::bench {

struct Machine {
    static void Print() {
        std::string model = "unknown";
        std::ifstream cpuinfo("/proc/cpuinfo");
        for (std::string line; std::getline(cpuinfo, line);) {
            if (line.rfind("model name", 0) == 0) {
                model = line.substr(line.find(':') + 2);
                break;
            }
        }
        std::string numpy = "not installed";
        if (std::FILE* pipe = ::popen(
                "/usr/bin/python3 -c 'import numpy; print(numpy.__version__)' 2>/dev/null", "r")) {
            char version[64] = {};
            if (std::fgets(version, sizeof version, pipe) != nullptr) {
                numpy = version;
                numpy.erase(numpy.find_last_not_of("\n") + 1);
            }
            ::pclose(pipe);
        }
        std::printf("processor       %s, %u cores usable by the run\n", model.c_str(),
                    UsableCores());
        std::printf("versions        compiler %s, numpy %s\n", __VERSION__, numpy.c_str());
    }
};

}  // namespace varneska::bench
