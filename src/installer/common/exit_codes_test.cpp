// Holds the administrators' page to the code tables: each code of a table has
// its row (code and meaning, word for word) in the page's table under the
// matching heading, and the page has no row that the table lacks.
#include "installer/common/exit_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Row = std::pair<int, std::string>;

std::string readPage() {
    std::ifstream in(TDS_ADMINISTRATORS_PAGE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows "| code | meaning |" of the first table after the line `heading`.
std::vector<Row> pageTable(const std::string& page, const std::string& heading) {
    std::vector<Row> rows;
    std::istringstream lines(page);
    std::string line;
    bool underHeading = false;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!underHeading) {
            underHeading = line == heading;
            continue;
        }
        if (line.empty() || line[0] != '|') {
            if (inTable) break;
            continue;
        }
        inTable = true;
        std::vector<std::string> cells;
        std::istringstream cellStream(line.substr(1));
        std::string cell;
        while (std::getline(cellStream, cell, '|')) cells.push_back(trim(cell));
        if (cells.size() < 2) continue;
        try {
            size_t used = 0;
            const int code = std::stoi(cells[0], &used);
            if (used == cells[0].size()) rows.emplace_back(code, cells[1]);
        } catch (const std::exception&) {
            // the header row and the rule under it
        }
    }
    return rows;
}

template <size_t N>
std::vector<Row> codeTable(const CodeMeaning (&table)[N]) {
    std::vector<Row> rows;
    for (const CodeMeaning& entry : table) rows.emplace_back(entry.code, entry.meaning);
    return rows;
}

// Every row of `expected` is in `page` and the other way round.
void expectSameRows(const std::vector<Row>& expected, const std::vector<Row>& page) {
    ASSERT_FALSE(page.empty()) << "the page has no such table";
    const std::multiset<Row> inCode(expected.begin(), expected.end());
    const std::multiset<Row> inPage(page.begin(), page.end());
    for (const Row& row : inCode) {
        EXPECT_EQ(inCode.count(row), inPage.count(row))
            << "code " << row.first << " \"" << row.second << "\": rows in the page";
    }
    for (const Row& row : inPage) {
        EXPECT_EQ(1u, inCode.count(row))
            << "the page's row " << row.first << " \"" << row.second << "\" is not in the table";
    }
}

TEST(ExitCodes, PageListsEveryExitCodeWithItsMeaning) {
    expectSameRows(codeTable(kExitCodeTable), pageTable(readPage(), "## Exit codes"));
}

TEST(ExitCodes, PageListsEveryPingErrorCodeWithItsMeaning) {
    expectSameRows(codeTable(kPingCodeTable),
                   pageTable(readPage(), "## Error codes in the install ping"));
}

TEST(ExitCodes, NamesAndMeaningsAreOneOfEach) {
    std::set<std::string> names;
    for (const CodeMeaning& entry : kExitCodeTable) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_EQ(std::string::npos, std::string(entry.meaning).find('|')) << entry.name;
    }
    for (const CodeMeaning& entry : kPingCodeTable) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_EQ(std::string::npos, std::string(entry.meaning).find('|')) << entry.name;
    }
}

}  // namespace
