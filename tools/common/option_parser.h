// The command line of the host tools, read as GNU tools read theirs: --name VALUE or
// --name=VALUE, -x VALUE or -xVALUE, flags combined (-od), "--" ending the options.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct CommandOption {
    const char* longName; // without its "--"; nullptr when there is none
    char shortName; // 0 when there is none
    bool takesValue;
    std::function<void(const std::string& value)> apply; // "" for a flag
};

// A bad command line, in a sentence that names the option.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Calls each option's apply, and operand() for each argument that is no option, in
// command-line order. "-" alone is an operand. Throws OptionError for an unknown
// option, a missing value, or a value given to a flag.
void ReadCommandLine(int argc, char** argv, const std::vector<CommandOption>& options,
    const std::function<void(const std::string& operand)>& operand);
