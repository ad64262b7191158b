/*
 * Groups inputs by mesh code and product and keeps the newest of each group. SurveyOf derives the
 * group and date from tile metadata or a sheet header, KeyOf turns them into something
 * dem::Supersedes can compare, and ChooseLatest makes two passes: one to find each group's winner,
 * one to split the inputs. An empty code means no group, so such an input is kept.
 */
#include "Latest.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/InputFile.h"
#include "mesh/MeshFormat.h"

namespace korvale::convert {

namespace {

// Strips spaces only, at both ends. For "  2019 " first is 2 and the last match is 5, so 4
// characters are taken. Text of nothing but spaces returns early, as substr would throw on npos.
std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Takes its lines by value in order to sort them. Each line ends in a newline, the last one too,
// and no lines give an empty text.
std::string ListOf(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

Survey SurveyOf(const Input& input)
{
    Survey survey;
    // Failed and skipped inputs keep an empty code, so they can neither supersede nor be
    // superseded.
    if (!input.Error.empty() || !input.Skipped.empty()) return survey;
    if (input.Kind == InputKind::Dem) {
        survey.Code = input.Tile.Code;
        survey.Product = input.Tile.Product;
        survey.Date = input.Tile.Date;
    } else if (input.Kind == InputKind::MeshSheet) {
        try {
            const mesh::MeshHeader header = mesh::ReadMeshHeader(base::ReadFileHead(input.File, mesh::MeshRecordLength));
            // Reads just the head of the file, not the whole sheet. A failure is swallowed and the
            // sheet goes on undated.
            survey.Code = Trimmed(header.BlockCode);
            survey.Date = Trimmed(header.RevisionYear);
            if (survey.Date.empty()) survey.Date = Trimmed(header.SurveyYear);
        } catch (const std::exception&) {
            // Unreadable: its conversion says why.
        }
    }
    return survey;
}

// The key refers to its arguments, so both must outlive it; ChooseLatest uses its keys within a
// single comparison.
dem::SurveyKey KeyOf(const Survey& survey, const Input& input)
{
    return {dem::ProductRank(survey.Product), survey.Date, input.Path};
}

LatestChoice ChooseLatest(std::vector<Input> inputs)
{
    std::vector<Survey> surveys;
    surveys.reserve(inputs.size());
    // One survey per input, failed ones included, so that both vectors share their indexes.
    for (const Input& input : inputs) surveys.push_back(SurveyOf(input));
    std::map<std::pair<std::string, dem::DemProduct>, std::size_t> newest;  // cell -> its newest input
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (surveys[i].Code.empty()) continue;
        // The first input of a cell takes the entry. A later one replaces the index only if it
        // supersedes the current holder, so the holder is always the best seen so far.
        const auto [it, fresh] = newest.emplace(std::pair{surveys[i].Code, surveys[i].Product}, i);
        if (!fresh && dem::Supersedes(KeyOf(surveys[i], inputs[i]), KeyOf(surveys[it->second], inputs[it->second])))
            it->second = i;
    }
    LatestChoice choice;
    std::vector<std::string> latest, superseded;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const bool dated = !surveys[i].Code.empty();
        // at cannot throw here, because the first pass made an entry for every input with a code.
        if (dated && newest.at({surveys[i].Code, surveys[i].Product}) != i) {
            superseded.push_back(inputs[i].Path);
            continue;
        }
        // Failed and skipped inputs stay in Kept but are not listed as latest; undated ones
        // without a fault are listed. The path must be copied before the next line moves the input
        // away.
        if (inputs[i].Error.empty() && inputs[i].Skipped.empty()) latest.push_back(inputs[i].Path);
        choice.Kept.push_back(std::move(inputs[i]));
    }
    choice.LatestList = ListOf(std::move(latest));
    choice.SupersededList = ListOf(std::move(superseded));
    return choice;
}

}  // namespace korvale::convert
