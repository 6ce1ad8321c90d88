// The results file's format: what the program writes, a requester reads back
// unchanged; what is not such a file, it refuses with a reason.
#include "protocol/Protocol.h"
#include "protocol/ResultsFile.h"
#include "protocol/RiskScale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// Runs drug records through the writing side and the reading side of the format, and checks both
// against text laid out by hand. Records become text through FormatResults or ResultsWriter; Bytes
// turns that text into the raw bytes that ParseResults, ParseResultsInPlace and ReadAllResults
// take. The broken files from NotResultsFiles serve twice, read whole and read in pieces, and both
// ways must refuse them. The tests share no state: each builds its own records. The remaining
// tests check that answers match the names asked and that the file's path and the database's path
// lead to each other.
std::vector<uint8_t> Bytes(const std::wstring& text)
{
    std::vector<uint8_t> bytes(text.size() * sizeof(wchar_t));
    // The length comes from size(), not from a search for a NUL, so a NUL inside the text or at
    // its end is copied like any other character. The cases about NULs depend on this.
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// A file of these lines, each ended by a line feed, and the final NUL.
std::wstring FileOf(std::initializer_list<const wchar_t*> lines)
{
    std::wstring text;
    for (const wchar_t* line : lines)
        text.append(line).append(1, L'\n');
    // Appended as a character, the NUL counts in size() and so reaches the bytes. A list without
    // drugs has 11 + 12 + 1 = 24 characters, which are 48 bytes with a 16-bit wchar_t.
    return text.append(1, L'\0');
}

// A round trip cannot notice a change made alike in the writer and the reader; the exact lines are
// pinned by the next test.
TEST(ResultsFile, WhatIsWrittenReadsBackTheSame)
{
    // The cases sit at the edges of what a record can hold. A drug not found and one found without
    // interactions differ only in their flag, so the flag has to survive by itself. The largest
    // monograph number, 4294967295, must be accepted here, while one more is refused among the
    // broken files.
    const struct {
        const char* name;
        std::vector<DrugResult> drugs;
    } cases[] = {
        {"no names", {}},
        {"a name not found", {{L"Nothing", false, {}}}},
        {"a name found without interactions", {{L"Aspirin", true, {}}}},
        {"every rating, the largest monograph number",
         {{L"Warfarin", true, {{L"Fluconazole", 0, 7}, {L"Ibuprofen", kHighestRiskCode, UINT32_MAX}}},
          {L"Ibuprofen", true, {{L"Warfarin", 2, 0}}}}},
        {"names beyond ASCII and with markup characters",
         {{L"\u00c9thanol <forte> & co", true, {{L"Caf\u00e9ine", 1, 3}}}}},
        {"a partner whose name could not be read", {{L"Aspirin", true, {{L"", 4, 1}}}}},
    };
    for (const auto& c : cases) {
        const std::wstring text = FormatResults(c.drugs);
        std::vector<DrugResult> read;
        std::string error;
        EXPECT_TRUE(ParseResults(Bytes(text), read, error)) << c.name << ": " << error;
        EXPECT_EQ(read, c.drugs) << c.name;
    }
}

TEST(ResultsFile, IsWrittenLineByLineWithAFinalNul)
{
    const DrugResult drugs[] = {{L"Warfarin", true, {{L"Ibuprofen", 2, 5}}}, {L"Nothing", false, {}}};
    // An interaction gets a block of its own inside its drug's section, and the drug not found has
    // no such block: its section closes right after the flag.
    EXPECT_EQ(FormatResults(drugs),
              FileOf({L"<DrugList>", L"<drug>", L"<name>Warfarin</name>", L"<found>1</found>", L"<interactions>",
                      L"<name>Ibuprofen</name>", L"<risk>2</risk>", L"<monoID>5</monoID>", L"</interactions>",
                      L"</drug>", L"<drug>", L"<name>Nothing</name>", L"<found>0</found>", L"</drug>",
                      L"</DrugList>"}));
}

// Many sections of every shape, their text formed and taken in pieces of
// several sizes, as a large file is written: the pieces join into the same
// text, line for line, as the format lays it out.
TEST(ResultsFile, TextTakenInPiecesJoinsIntoTheWholeFile)
{
    std::vector<DrugResult> drugs;
    std::wstring lines = L"<DrugList>\n";
    // The remainders mix the shapes. Drug 2 is found and has 2 % 6 * 3 = 6 interactions, of which
    // number 2 has no partner name and number 5 has rating 5 and the largest monograph number.
    // Drug 12 is found with none, and drug 1 is not found, so it gets none although 1 % 6 * 3 is
    // 3.
    for (uint32_t d = 0; d < 40; ++d) {
        DrugResult drug{L"Drug " + std::to_wstring(d) + (d % 7 == 3 ? L" \u00e9<&>" : L""), d % 5 != 1, {}};
        // The expected text is joined by hand, so the writer is not checked against itself. Names
        // go in as they are: the markup characters in drug 3's name stand unescaped in the file.
        lines += L"<drug>\n<name>" + drug.name + L"</name>\n<found>" + (drug.found ? L"1" : L"0") + L"</found>\n";
        for (uint32_t i = 0; drug.found && i < d % 6 * 3; ++i) {
            const InteractionResult interaction{i % 4 == 2 ? L"" : L"Partner " + std::to_wstring(i * d), i % 6,
                                                i == 5 ? UINT32_MAX : i * 1000003u};
            lines += L"<interactions>\n<name>" + interaction.partner + L"</name>\n<risk>" +
                     std::to_wstring(interaction.risk) + L"</risk>\n<monoID>" +
                     std::to_wstring(interaction.monograph) + L"</monoID>\n</interactions>\n";
            drug.interactions.push_back(interaction);
        }
        lines += L"</drug>\n";
        drugs.push_back(drug);
    }
    lines += L"</DrugList>\n";
    lines.push_back(L'\0');

    EXPECT_EQ(FormatResults(drugs), lines);
    // At 1 the text is taken after each call that adds an element; at 100000, more than this whole
    // text, nothing is taken until the end.
    for (const size_t piece : {1u, 50u, 1000u, 100000u}) {
        ResultsWriter writer;
        std::wstring joined;
        // Copies out what the writer holds once it reaches the piece size, or at any size when
        // always is set. Emptying must follow the copy: the other way round the piece would be
        // lost, and without it the same text would be joined twice.
        const auto take = [&](bool always) {
            if (always || writer.Text().size() >= piece) {
                joined += writer.Text();
                writer.Empty();
            }
        };
        for (const DrugResult& drug : drugs) {
            // A drug's interactions are written by the calls that follow its own, until the next
            // Drug or Finish. The section therefore cannot be closed yet when Drug returns, even
            // if its text is taken at once.
            writer.Drug(drug.name, drug.found);
            take(false);
            for (const InteractionResult& interaction : drug.interactions) {
                writer.Interaction(interaction.partner, interaction.risk, interaction.monograph);
                take(false);
            }
        }
        // Finish adds the closing lines, so the last take comes after it and ignores the piece
        // size; otherwise a remainder shorter than a piece would be missing.
        writer.Finish();
        take(true);
        EXPECT_EQ(joined, lines) << "pieces of " << piece;
    }
}

// A requester's bytes need not lie where 16-bit characters may: read there
// too, with the same answers and the same refusals.
TEST(ResultsFile, IsReadInPlaceOrFromACopyAlike)
{
    const DrugResult drugs[] = {{L"Warfarin", true, {{L"Ibuprofen", 2, 5}, {L"Caf\u00e9ine", 0, 9}}},
                                {L"Nothing", false, {}}};
    const std::vector<uint8_t> bytes = Bytes(FormatResults(drugs));
    // One spare byte in front moves the copy to an odd address, where a 16-bit character may not
    // lie. The span below leaves that byte out, so both spans hold equal contents.
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    const std::span<const uint8_t> misaligned(shifted.data() + 1, bytes.size());
    for (const std::span<const uint8_t> file : {std::span<const uint8_t>(bytes), misaligned}) {
        ResultsView view;
        std::string error;
        ASSERT_TRUE(ParseResultsInPlace(file, view, error)) << error;
        ASSERT_EQ(view.drugs.size(), 2u);
        EXPECT_EQ(view.drugs[0].name, L"Warfarin");
        EXPECT_TRUE(view.drugs[0].found);
        const std::span<const InteractionView> interactions = view.InteractionsOf(view.drugs[0]);
        ASSERT_EQ(interactions.size(), 2u);
        EXPECT_EQ(interactions[1].partner, L"Caf\u00e9ine");
        EXPECT_EQ(interactions[1].risk, 0u);
        EXPECT_EQ(interactions[1].monograph, 9u);
        EXPECT_EQ(view.drugs[1].name, L"Nothing");
        EXPECT_FALSE(view.drugs[1].found);
        EXPECT_TRUE(view.InteractionsOf(view.drugs[1]).empty());
        // The views lie in the bytes read, or in the copy when those were misaligned.
        const auto* name = reinterpret_cast<const uint8_t*>(view.drugs[1].name.data());
        // The second drug's name is compared by address, not by content: it must start within the
        // span that was read for the aligned bytes, and outside it for the shifted ones.
        const bool inBytes = name >= file.data() && name < file.data() + file.size();
        EXPECT_EQ(inBytes, file.data() == bytes.data());
    }
    // The last four bytes are the line feed and the NUL. Putting two zero bytes back restores only
    // the NUL, which leaves a last line without its line feed and no other fault.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
    cut.push_back(0);
    cut.push_back(0);
    // Shifted by a byte again, so that the refusal is the one given when reading from a copy.
    std::vector<uint8_t> cutShifted(cut.size() + 1);
    std::memcpy(cutShifted.data() + 1, cut.data(), cut.size());
    ResultsView view;
    std::string error;
    EXPECT_FALSE(ParseResultsInPlace(std::span<const uint8_t>(cutShifted.data() + 1, cut.size()), view, error));
    EXPECT_NE(error.find("no line feed"), std::string::npos) << error;
}

// Bytes that are no results file, each with a part of the reason given.
struct NotAResultsFile {
    const char* name;
    std::vector<uint8_t> bytes;
    // Text that must occur somewhere in the error, not the whole message. It is null for a file
    // that is sound, which the test reading in pieces adds to this list.
    const char* reason;
};

std::vector<NotAResultsFile> NotResultsFiles()
{
    // A sound file that the first broken ones are made from, by adding or removing a single thing,
    // so that the reason given can only belong to that change.
    const std::wstring good = FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>1</found>",
                                      L"<interactions>", L"<name>B</name>", L"<risk>3</risk>", L"<monoID>9</monoID>",
                                      L"</interactions>", L"</drug>", L"</DrugList>"});
    std::vector<uint8_t> odd = Bytes(good);
    odd.push_back(0);
    return {
        {"empty", {}, "empty"},
        {"an odd number of bytes", odd, "odd number of bytes"},
        {"no final NUL", Bytes(good.substr(0, good.size() - 1)), "does not end with a NUL"},
        {"a NUL inside", Bytes(std::wstring(L"<DrugList>\n\0\n</DrugList>\n", 26) + L'\0'), "NUL character before"},
        {"a last line without line feed", Bytes(std::wstring(L"<DrugList>\n</DrugList>") + L'\0'), "no line feed"},
        {"cut after a drug", Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>0</found>",
                                           L"</drug>"})),
         "incomplete"},
        {"a rating beyond A", Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>1</found>",
                                            L"<interactions>", L"<name>B</name>", L"<risk>6</risk>",
                                            L"<monoID>9</monoID>", L"</interactions>", L"</drug>", L"</DrugList>"})),
         "line 7"},
        {"a found flag of 2", Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>2</found>",
                                            L"</drug>", L"</DrugList>"})),
         "line 4"},
        {"a monograph number beyond 32 bits",
         Bytes(FileOf({L"<DrugList>", L"<drug>", L"<name>A</name>", L"<found>1</found>", L"<interactions>",
                       L"<name>B</name>", L"<risk>3</risk>", L"<monoID>4294967296</monoID>", L"</interactions>",
                       L"</drug>", L"</DrugList>"})),
         "line 8"},
        {"lines after the list", Bytes(FileOf({L"<DrugList>", L"</DrugList>", L"<drug>"})), "goes on after"},
    };
}

TEST(ResultsFile, RefusesWhatIsNotAResultsFile)
{
    for (const NotAResultsFile& c : NotResultsFiles()) {
        std::vector<DrugResult> read;
        std::string error;
        EXPECT_FALSE(ParseResults(c.bytes, read, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// The names answered must be a selection from those asked, in the same order and each used once. A
// and C pass with B skipped. B then A fails because only C is left after B, and a second A fails
// because no other A follows the first.
TEST(ResultsFile, AnswersTheNamesAskedInTheirOrder)
{
    const std::vector<std::wstring> asked = {L"A", L"B", L"C"};
    const struct {
        const char* name;
        std::vector<std::wstring> answered;
        bool answers;
    } cases[] = {
        {"every name", {L"A", L"B", L"C"}, true},
        {"a name left out", {L"A", L"C"}, true},
        {"none", {}, true},
        {"out of order", {L"B", L"A"}, false},
        {"a name not asked", {L"A", L"D"}, false},
        {"a name twice", {L"A", L"A"}, false},
    };
    for (const auto& c : cases) {
        std::vector<DrugResult> drugs;
        for (const std::wstring& name : c.answered)
            drugs.push_back({name, false, {}});
        std::string error;
        EXPECT_EQ(ResultsAnswerNames(drugs, asked, error), c.answers) << c.name << ": " << error;
    }
}

// A large file is read element by element through a buffer that holds a
// piece of it at a time. Whatever the pieces, and wherever they cut the
// lines, the answers and the refusals are those of the whole file read at once.
TEST(ResultsFile, ReadInPiecesGivesWhatTheWholeFileGives)
{
    std::vector<DrugResult> drugs;
    for (uint32_t d = 0; d < 30; ++d) {
        DrugResult& drug = drugs.emplace_back(DrugResult{L"Drug " + std::to_wstring(d), d % 4 != 1, {}});
        // One element far larger than the others: the buffer grows for it.
        const uint32_t interactions = d == 17 ? 500 : d % 5;
        for (uint32_t i = 0; drug.found && i < interactions; ++i)
            drug.interactions.push_back({i % 7 == 3 ? L"" : L"Partner \u00e9 " + std::to_wstring(i), i % 6, i * 7919});
    }
    const std::vector<uint8_t> good = Bytes(FormatResults(drugs));
    std::vector<NotAResultsFile> files = NotResultsFiles();
    files.push_back({"a sound file", good, nullptr});
    // A fault after many elements, found only once the pieces before it are read.
    std::vector<uint8_t> lateFault = good;
    // Ratings here have one digit, so this line is as long as the one it replaces. The file keeps
    // its size and its line breaks, and the rating is the only fault.
    const std::wstring bad = L"<risk>9</risk>";
    const std::wstring text = FormatResults(drugs);
    const size_t at = text.rfind(L"<risk>");
    // The position found counts characters, so it is multiplied by the character size to reach the
    // byte. The copy leaves out the NUL of the replacement, which would otherwise add a second
    // fault.
    std::memcpy(lateFault.data() + at * sizeof(wchar_t), bad.data(), bad.size() * sizeof(wchar_t));
    files.push_back({"a rating beyond A near the end", lateFault, "line "});

    for (const NotAResultsFile& file : files) {
        std::vector<DrugResult> whole;
        std::string wholeError;
        ResultsView view;
        // Reading the whole file at once gives the yardstick: its verdict, its error and its drugs
        // are what each piece size is compared with below.
        const bool sound = ParseResultsInPlace(file.bytes, view, wholeError);
        // The views are copied into records for refused files too, since the drugs read before the
        // fault are compared as well.
        for (const DrugView& drug : view.drugs) {
            whole.push_back({std::wstring(drug.name), drug.found, {}});
            for (const InteractionView& interaction : view.InteractionsOf(drug))
                whole.back().interactions.push_back({std::wstring(interaction.partner), interaction.risk,
                                                     interaction.monograph});
        }
        ASSERT_EQ(sound, file.reason == nullptr) << file.name << ": " << wholeError;
        // Two bytes are a single character and six are three, so the smallest pieces end inside
        // tags, names and numbers, not just between lines.
        for (const size_t piece : {2u, 6u, 64u, 1000u, 100000u}) {
            SCOPED_TRACE(std::string(file.name) + ", pieces of " + std::to_string(piece) + " bytes");
            ResultsReader reader = ResultsReaderOf(file.bytes, piece);
            std::vector<DrugResult> read;
            std::string error;
            EXPECT_EQ(ReadAllResults(reader, read, error), sound);
            // The whole message must match, including a line number if it has one, so the count of
            // lines has to carry on from one piece to the next.
            EXPECT_EQ(error, wholeError);
            // Refused contents are not a failed read: the bytes were all to be had, and the flag
            // stays false even when ReadAllResults returns false.
            EXPECT_FALSE(reader.ReadFailed());
            if (sound)
                EXPECT_EQ(read, drugs);
            else  // the elements before the fault, each whole
                EXPECT_EQ(read, std::vector<DrugResult>(whole.begin(), whole.begin() + read.size()));
        }
    }
}

// A file that cannot be read to its end: the elements before the fault, then
// the reason, told apart from a fault in what the file holds.
TEST(ResultsFile, AReadThatFailsEndsTheReading)
{
    std::vector<DrugResult> drugs;
    for (uint32_t d = 0; d < 20; ++d)
        drugs.push_back({L"Drug " + std::to_wstring(d), true, {{L"Partner", 2, d}}});
    const std::vector<uint8_t> bytes = Bytes(FormatResults(drugs));
    const uint64_t tail = bytes.size() - 2 * sizeof(wchar_t);  // its last two characters are read first
    // The failure starts at once, then at byte 700, which lies in the third drug's section, then
    // at the last character of the closing line, just before the tail.
    for (const uint64_t failingFrom : {uint64_t{0}, uint64_t{700}, tail - 2}) {
        SCOPED_TRACE(failingFrom);
        ResultsReader reader(
            bytes.size(),
            [&](uint64_t offset, void* into, size_t count) {
                // The read of the tail is let through, so the failure is met among the elements
                // and not at the opening check. With a limit of 700, a read of 256 bytes at 256
                // ends at 512 and succeeds, while one at 512 would reach 768 and fails.
                if (offset != tail && offset + count > failingFrom)
                    return false;
                std::memcpy(into, bytes.data() + offset, count);
                return true;
            },
            256);
        std::vector<DrugResult> read;
        std::string error;
        EXPECT_FALSE(ReadAllResults(reader, read, error));
        // This flag is what tells a caller that the bytes could not be had; for faulty contents
        // the previous test expects it to be false.
        EXPECT_TRUE(reader.ReadFailed());
        EXPECT_NE(error.find("cannot read it"), std::string::npos) << error;
        EXPECT_LT(read.size(), drugs.size());
        EXPECT_EQ(read, std::vector<DrugResult>(drugs.begin(), drugs.begin() + read.size()));
    }
}

// The program writes results.xml beside its database; interact-ask finds the database beside results.xml.
TEST(ResultsFile, LiesBesideTheDatabaseBothWays)
{
    // Whatever stands before the file name is kept as written, with either kind of slash. After a
    // bare drive letter no backslash may be added: D:results.xml lies in that drive's current
    // folder, D:\results.xml in its root.
    struct Case {
        std::wstring database;
        std::wstring results;
    } cases[] = {
        {L"\\QuendraInteractCEDatabase.orv", L"\\results.xml"},
        {L"D:\\cards\\QuendraInteractCEDatabase.orv", L"D:\\cards\\results.xml"},
        {L"Z:/device\\QuendraInteractCEDatabase.orv", L"Z:/device\\results.xml"},
        {L"D:QuendraInteractCEDatabase.orv", L"D:results.xml"},
        {L"QuendraInteractCEDatabase.orv", L"results.xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultsFileBeside(c.database), c.results);
        EXPECT_EQ(DatabaseBeside(c.results), c.database);
    }
    // This holds one way only: the bare results name leads back to the bare database name, as in
    // the last case above, not to an empty path.
    EXPECT_EQ(ResultsFileBeside(L""), L"results.xml");  // the program before its database is found
}

}  // namespace
