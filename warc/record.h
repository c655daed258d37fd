#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "warc/input.h"

// The records of a WARC file (WARC/1.0 and WARC/1.1), read one at a time: a header of named
// fields, a block of Content-Length bytes, two CR LF. A record that cannot be read (a field
// missing or wrong, the block longer or shorter than its length says, damaged gzip data,
// bytes that are no record, the file cut short) is noted as a Problem with its offset and
// skipped: reading goes on at the next place a record can start, the start of a gzip member
// or a line beginning "WARC/1.".
namespace lineshift::warc {

// A record that was skipped, and why.
struct Problem {
    std::uint64_t offset = 0;  // where it starts in the file (see Input)
    std::string reason;
};

// "record at offset N: REASON; skipped".
std::string ProblemText(const Problem& problem);

struct Record {
    std::uint64_t offset = 0;  // where it starts in the file (see Input)
    std::string type;          // WARC-Type: "response", "request", "warcinfo"...
    std::string targetUri;     // WARC-Target-URI
    std::string date;          // WARC-Date
    std::string recordId;      // WARC-Record-ID
    std::string contentType;   // Content-Type
    // The block of a response record, valid until the next call of Next; other records'
    // blocks are read past, not held.
    std::string_view block;
};

class RecordReader {
public:
    // Opens a file; false with ErrorNumber set when it cannot be opened.
    bool Open(const std::string& path);
    // Reads `bytes` (outliving the reader) as a file's contents.
    void OpenBytes(std::string_view bytes);
    // The system's error number of a failed open or read; 0 when none.
    int ErrorNumber() const { return m_input.ErrorNumber(); }

    // The next record; false at the end of the file (or once it cannot be read).
    bool Next(Record& record);

    // The records skipped so far, in the order they were met; taking them clears the list.
    std::vector<Problem> TakeProblems();
    bool HasProblems() const { return !m_problems.empty(); }
    // Notes a record that was read but whose contents cannot be used.
    void ReportProblem(Problem problem) { m_problems.push_back(std::move(problem)); }

private:
    // What became of an attempt at a record starting at m_pos.
    enum class Attempt { Read, Skipped, End };
    Attempt ReadOne(Record& record);
    // Lets blank lines between records pass; Read when a record may start at m_pos.
    Attempt PassBlankLines();
    // Finds the end of the header of the record at `start` (`offset` in the file, learned
    // anew as the bytes come): Read with `headerLength` set, or why there is none.
    Attempt FindHeader(std::uint64_t start, std::uint64_t& offset, size_t& headerLength);
    // The stream stopped at a break: the record under way from `start` (at `offset` in the
    // file), if any, is reported with it; otherwise the break itself.
    void TakeBreak(std::uint64_t start, std::uint64_t offset);
    // Skips the record at `start` (at `offset` in the file), which cannot be read.
    void Skip(std::uint64_t start, std::uint64_t offset, std::string reason);
    // Moves m_pos to the next place after `from` where a record can start.
    void Resync(std::uint64_t from);
    // Reads past the bytes before `end` without holding them. False when they end first.
    bool ReadPast(std::uint64_t end);

    Input m_input;
    std::uint64_t m_pos = 0;  // where the next record should start
    std::vector<Problem> m_problems;
};

}  // namespace lineshift::warc
