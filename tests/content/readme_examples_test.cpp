// Every ```text block of the README and of the pages in docs/ is a scenario script: each plays on
// a fresh installation, exits 0 and prints, in order, the lines its "# → TEXT" comments promise.
// An example that stops working fails here instead of misleading the next reader.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Example {
    std::string where; // file:line where its block starts
    std::string script;
    std::vector<std::string> promised; // the "# → " texts, in order
};

// The pages that hold examples: the README and every Markdown page under docs/, in name order.
std::vector<fs::path> pages() {
    const fs::path source(KERBSIDE_SOURCE_DIR);
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(source / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    out.insert(out.begin(), source / "README.md");
    return out;
}

void read_examples(const fs::path& page, std::vector<Example>& out) {
    std::ifstream in(page);
    const std::string name = page.lexically_relative(KERBSIDE_SOURCE_DIR).string();
    std::string line;
    bool inside = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!inside && line == "```text") {
            inside = true;
            out.push_back({name + ":" + std::to_string(number), "", {}});
        } else if (inside && line.starts_with("```")) {
            inside = false;
        } else if (inside) {
            out.back().script += line + "\n";
            const std::string arrow = "# → ";
            if (auto at = line.find(arrow); at != std::string::npos)
                out.back().promised.push_back(line.substr(at + arrow.size()));
        }
    }
}

std::vector<Example> examples_of(const std::vector<fs::path>& files) {
    std::vector<Example> out;
    for (const fs::path& page : files)
        read_examples(page, out);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST(ReadmeExamples, EachPlaysOnAFreshInstallationAndPrintsWhatItPromises) {
    std::vector<fs::path> files = pages();
    ASSERT_GT(files.size(), 1u) << "no page found in docs/";
    std::vector<Example> examples = examples_of(files);
    ASSERT_FALSE(examples.empty()) << "no ```text block found in README.md or docs/";
    fs::path dir = fs::temp_directory_path() / ("kerbside-readme-" + std::to_string(::getpid()));
    for (const Example& ex : examples) {
        SCOPED_TRACE(ex.where);
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::path script = dir / "example.txt";
        std::ofstream(script) << ex.script;
        auto run = kerbside::testing::run_kerbside(
            "--headless --data-dir " + (dir / "data").string() + " --script " + script.string());
        EXPECT_EQ(run.status, 0) << run.output;

        // The promised lines, in order, among what it printed.
        std::vector<std::string> printed = lines_of(run.output);
        std::size_t next = 0;
        for (const std::string& l : printed)
            if (next < ex.promised.size() && l == ex.promised[next]) ++next;
        if (next < ex.promised.size())
            ADD_FAILURE() << "promised \"" << ex.promised[next]
                          << "\" (and what follows) but printed:\n"
                          << run.output;
    }
    fs::remove_all(dir);
}

} // namespace
