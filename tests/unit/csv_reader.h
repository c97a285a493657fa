// A strict reader of comma-separated values, as a spreadsheet reads them:
// quoted fields with doubled quotes, every line ending in CR LF. Anything
// else is refused with where it went wrong.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tsx::test {

using CsvRows = std::vector<std::vector<std::string>>;

inline std::optional<CsvRows> readCsv(const std::string& text, std::string* problem = nullptr)
{
    // Parses the whole text at once and returns every row as its list of fields, or nothing with a
    // message in problem when the caller passes one; fields keep their text exactly, spaces
    // included.
    auto refuse = [&](const std::string& why, size_t at) -> std::optional<CsvRows> {
        if (problem)
            *problem = why + " at " + std::to_string(at);
        return std::nullopt;
    };
    // Starts with one empty row for the first field; each CR LF closes the field and opens a new
    // row, so a well-formed text leaves an empty last row, which is dropped at the end.
    CsvRows rows(1);
    std::string field;
    bool quoted = false, fieldStarted = false;
    for (size_t k = 0; k < text.size(); ++k) {
        const char ch = text[k];
        if (quoted) {
            // Inside quotes two quotes in a row stand for one; a lone quote ends the quoting but
            // the field stays started, so "a"b reads as ab.
            if (ch == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (ch == ',') {
            rows.back().push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (ch == '\r') {
            if (k + 1 >= text.size() || text[k + 1] != '\n')
                return refuse("a CR without LF", k);
            rows.back().push_back(field);
            field.clear();
            fieldStarted = false;
            rows.emplace_back();
            ++k;
        } else if (ch == '\n') {
            return refuse("a bare line feed", k);
        } else {
            field += ch;
            fieldStarted = true;
        }
    }
    if (quoted)
        return refuse("a quote left open", text.size());
    // Text not ending in CR LF is refused: "x,y" leaves y pending; an empty text passes and gives
    // zero rows.
    if (!rows.back().empty() || !field.empty())
        return refuse("the last line has no line end", text.size());
    rows.pop_back();
    return rows;
}

}  // namespace tsx::test
