// Switches the trace channel to a file of the test's own for one scope and
// reads back the lines written; the channel is off again afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CORE/CoreTrace.h"

namespace qor_test {

class TraceLines {
public:
    TraceLines() : m_path(::testing::TempDir() + "qor-trace-" + std::to_string(::getpid()) + ".txt") {
        std::remove(m_path.c_str());
        Core::traceConfigure(m_path.c_str());
    }
    ~TraceLines() {
        Core::traceConfigure(nullptr);
        std::remove(m_path.c_str());
    }
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;

    // Every line written so far; take() also forgets them.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(m_path);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out = lines();
        Core::traceConfigure(nullptr);
        std::remove(m_path.c_str());
        Core::traceConfigure(m_path.c_str());
        return out;
    }

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace qor_test
