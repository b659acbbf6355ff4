// SPDX-License-Identifier: MIT
// One run of a subcommand: its usage errors and numbers, the display
// description of -c, the connection to the board chosen by -b or -a, and
// how it ends (the JSON document, a failure in the library's words, the
// exit status).
#ifndef DAZZON_TOOL_RUN_H
#define DAZZON_TOOL_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "dazzon.h"
#include "inputs.h"
#include "output.h"

namespace dzcli {

class Run {
public:
    Run(const GlobalOptions& global, const Subcommand& subcommand);

    const GlobalOptions& global() const { return global_; }
    bool json() const { return global_.json; }
    void useJson() { global_.json = true; }
    const char* name() const { return subcommand_.name; }

    // "dazzon: SUBCOMMAND: message", a hint to its --help, exit status 2.
    [[noreturn]] void usageError(const std::string& message) const;
    [[noreturn]] void help() const;
    void expectArguments(const std::vector<const char*>& arguments, std::size_t least,
                         std::size_t most) const;

    // An argument that must fit its type: 0 to max, else a usage error that
    // names the argument as the help does (PLANE, ADDRESS).
    uint64_t number(const char* what, const char* text, uint64_t max) const;
    unsigned char byteNumber(const char* what, const char* text) const {
        return static_cast<unsigned char>(number(what, text, 0xFF));
    }
    uint32_t wordNumber(const char* what, const char* text) const {
        return uint32_t(number(what, text, UINT32_MAX));
    }

    // A usage error when `name` is "-" and -c already reads standard input.
    void claimStandardInput(const std::string& name) const;

    // Subcommands that write cells or digits take their places from -c.
    void requireConfig() const;
    // Takes the display description from -c's file, if one is given. On a
    // failure the file's diagnostic is reported and false returned.
    bool loadConfig();
    // Connects as -b or -a say (or to the lowest-numbered usable board)
    // without stopping anything; on a failure says why and returns false.
    bool connect();

    Dazzon& board() { return board_; }
    // The subcommand's part of the JSON document.
    Json& result() { return result_; }
    // A line of plain output (nothing with --json).
    void print(const std::string& line) const;

    // Failures: the message on standard error, the error in the JSON
    // document; each returns kExitFinding.
    int libraryFailure();
    int failure(const std::string& message, const Json& error);
    // A file's diagnostic as dazzon-check writes it, with no prefix.
    int fileFailure(const std::string& diagnostic, const Json& error);
    // A pattern file that cannot be handed to the loader: the reason, and
    // when the file itself did not open or read (a directory, a missing
    // file) the code the loader gives that, RC_FILE_OPEN, as dazzon-check
    // says it.
    int unreadPatternFile(const std::string& label, const LoaderInput& input);
    // The bytes of --from FILE (at most `limit`), into `bytes`: kExitOk, or
    // the failure's status when the file cannot be read, holds more, or
    // holds nothing to write.
    int bytesFrom(const char* from, std::size_t limit, std::vector<unsigned char>* bytes);
    // The library's load of the input `name` failed: its code, placed in
    // the file by the checker where it finds the same failure, else by the
    // loader's errorLocation.
    int loadFailure(const std::string& name, const LoaderInput& input);
    // Writes the JSON document (with --json) and returns the exit status
    // through the tools' output check.
    int finish(int status);

private:
    GlobalOptions global_;
    const Subcommand& subcommand_;
    Dazzon board_;
    Json result_ = Json::object();
    Json error_;  // null unless a failure was reported
};

}  // namespace dzcli

#endif
