// The batch tool run as a user runs it: a case folder with twelve small
// pictures and a source, and the tool's exit status, stdout and stderr.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "raster/dib.h"

namespace tsx {

namespace fs = std::filesystem;

class BatchToolTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_tool = fs::path(TESSERIX_BINARY_DIR) / "tesserix-cli";
        if (!fs::exists(m_tool))
            GTEST_SKIP() << "the batch tool is not built in this tree (" << m_tool << ")";
        // ctest runs the cases side by side: one folder per case and process
        m_dir = fs::temp_directory_path() /
                ("tesserix-batch-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "pics");
        for (int k = 0; k < 12; ++k) {
            test::ColourList pixels;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 13; ++x)
                    pixels.push_back({uint8_t(20 * k + x), uint8_t(250 - 20 * k), uint8_t(10 * y)});
            TDIB dib;
            test::fillRaster(dib, 13, 9, pixels);
            dib.WriteBmp((m_dir / "pics" / ("p" + std::to_string(k) + ".bmp")).string());
        }
        test::ColourList source;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                source.push_back({uint8_t(6 * x), uint8_t(6 * y), 90});
        TDIB dib;
        test::fillRaster(dib, 40, 40, source);
        dib.WriteBmp(path("source.bmp"));
    }
    void TearDown() override
    {
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs the tool; returns its exit status and leaves stderr in m_err.
    int run(const std::string& args)
    {
        // the tool's signature cache stays in the case's folder
        const std::string cmd = "XDG_CACHE_HOME='" + path("cache") + "' '" + m_tool.string() + "' " + args + " >'" + path("out.txt") + "' 2>'" + path("err.txt") + "'";
        const int status = std::system(cmd.c_str());
        m_out = slurp(path("out.txt"));
        m_err = slurp(path("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts the tool beside the test, its stderr in err.txt.
    pid_t startTool(const std::string& args)
    {
        const pid_t child = fork();
        if (child == 0) {
            const int err = ::open(path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::setenv("XDG_CACHE_HOME", path("cache").c_str(), 1);
            ::execl("/bin/sh", "sh", "-c", ("exec '" + m_tool.string() + "' " + args).c_str(), nullptr);
            _exit(127);
        }
        return child;
    }
    // Once ready() holds (or a minute has passed) the tool gets the signal,
    // and its end is left in status. False, and no signal, where the tool
    // ended before.
    static bool signalWhen(pid_t child, int signal, const std::function<bool()>& ready, int& status)
    {
        const auto start = std::chrono::steady_clock::now();
        while (!ready() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            if (::waitpid(child, &status, WNOHANG) == child)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(child, signal);
        return ::waitpid(child, &status, 0) == child;
    }
    static std::string slurp(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string makeArgs(const std::string& out, const std::string& extra) const
    {
        return "make --source '" + path("source.bmp") + "' --images '" + (m_dir / "pics").string() + "' --out '" +
               path(out) + "' --rows 16 --cols 18 --cell-width 24 --cell-height 30 --quiet " + extra;
    }

    fs::path m_tool, m_dir;
    std::string m_out, m_err;
};

}  // namespace tsx
