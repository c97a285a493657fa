// The subcommands of tesserix-cli. Each group of subcommands lives in its own
// file and registers a setup function with a static CommandRegistration; main
// runs every setup on the one CLI11 application before parsing.
#pragma once

#include <exception>

#include <CLI/CLI.hpp>

namespace tsx::cli {

/// A command stopped by SIGINT or SIGTERM before its work was complete: what
/// it wrote is gone, and the tool exits with 128 plus the signal's number.
class Interrupted : public std::exception {
public:
    explicit Interrupted(int signal) : m_signal(signal) {}
    int exitStatus() const { return 128 + m_signal; }
    const char* what() const noexcept override;

private:
    int m_signal;
};

using CommandSetup = void (*)(CLI::App& app);

/// The setups registered so far, in no fixed order.
std::vector<CommandSetup>& commandSetups();

struct CommandRegistration {
    explicit CommandRegistration(CommandSetup setup) { commandSetups().push_back(setup); }
};

}  // namespace tsx::cli
