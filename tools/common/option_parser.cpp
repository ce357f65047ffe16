#include "tools/common/option_parser.h"

namespace {

const CommandOption* FindLong(const std::vector<CommandOption>& options, const std::string& name)
{
    for (const CommandOption& option : options)
        if (option.longName && name == option.longName)
            return &option;
    return nullptr;
}

const CommandOption* FindShort(const std::vector<CommandOption>& options, char name)
{
    for (const CommandOption& option : options)
        if (option.shortName && option.shortName == name)
            return &option;
    return nullptr;
}

class Reader {
public:
    Reader(int argc, char** argv, const std::vector<CommandOption>& options)
        : argc_(argc)
        , argv_(argv)
        , options_(options)
    {
    }

    // Reads argv[at] (and its value) and returns the index of the next argument.
    int LongOption(int at)
    {
        std::string text = argv_[at] + 2;
        size_t equals = text.find('=');
        std::string name = "--" + text.substr(0, equals);
        const CommandOption* option = FindLong(options_, text.substr(0, equals));
        if (!option)
            throw OptionError("unknown option " + name);
        if (equals != std::string::npos) {
            if (!option->takesValue)
                throw OptionError(name + " takes no value");
            option->apply(text.substr(equals + 1));
            return at + 1;
        }
        if (!option->takesValue) {
            option->apply("");
            return at + 1;
        }
        return ValueFromNext(*option, name, at);
    }

    // Reads a cluster of short options such as -od or -P secret or -Psecret.
    int ShortOptions(int at)
    {
        const char* text = argv_[at] + 1;
        for (size_t i = 0; text[i]; ++i) {
            std::string name = std::string("-") + text[i];
            const CommandOption* option = FindShort(options_, text[i]);
            if (!option)
                throw OptionError("unknown option " + name);
            if (!option->takesValue) {
                option->apply("");
                continue;
            }
            if (text[i + 1]) {
                option->apply(text + i + 1);
                return at + 1;
            }
            return ValueFromNext(*option, name, at);
        }
        return at + 1;
    }

private:
    int ValueFromNext(const CommandOption& option, const std::string& name, int at)
    {
        if (at + 1 >= argc_)
            throw OptionError(name + " needs a value");
        option.apply(argv_[at + 1]);
        return at + 2;
    }

    int argc_;
    char** argv_;
    const std::vector<CommandOption>& options_;
};

} // namespace

void ReadCommandLine(int argc, char** argv, const std::vector<CommandOption>& options,
    const std::function<void(const std::string& operand)>& operand)
{
    Reader reader(argc, argv, options);
    int at = 1;
    while (at < argc) {
        std::string arg = argv[at];
        if (arg == "--") {
            for (++at; at < argc; ++at)
                operand(argv[at]);
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            at = reader.LongOption(at);
        } else if (arg.size() > 1 && arg[0] == '-') {
            at = reader.ShortOptions(at);
        } else {
            operand(arg);
            ++at;
        }
    }
}
