/*
 * Turns what happens in a run into JSON objects on stdout, messages on stderr and a status line
 * redrawn in place on stderr. An event updates the counters it affects, builds its object with
 * Event, Field and Number, lets Json close and send it, and then refreshes the line. Messages go
 * through Print, which removes the line, writes the text and draws the line again, so the two
 * never mix. The counters are plain members without a lock, so calls must not overlap.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>

#include "base/Stop.h"
#include "base/TextFormat.h"

namespace korvale::convert {

namespace {

// The terminal line is drawn again at most this often.
constexpr std::chrono::milliseconds LineInterval{100};

std::string Fixed(double v, int precision)
{
    std::string text;
    base::AppendFixed(text, v, 0, precision);
    return text;
}

// 1.2 k, 3.4 M, 5.6 G: a count or bytes in SI steps, as a line has room for.
std::string Short(double v)
{
    // Division stops at the last unit, which keeps the index inside the array. 999 gives "999" and
    // 1234567 gives "1.2 M".
    const char* units[] = {"", " k", " M", " G", " T", " P"};
    std::size_t u = 0;
    while (v >= 1000.0 && u + 1 < std::size(units)) v /= 1000.0, ++u;
    return u == 0 ? Fixed(v, 0) : Fixed(v, 1) + units[u];
}

std::string Clock(double seconds)
{
    // Rounded to the nearest second: 59.6 gives 1:00 and 3725.4 gives 1:02:05.
    const long s = static_cast<long>(seconds + 0.5);
    std::string text;
    if (s >= 3600) {
        text = std::to_string(s / 3600) + ":";
        base::AppendZeroPadded(text, s / 60 % 60, 2);
    } else {
        text = std::to_string(s / 60);
    }
    text += ":";
    base::AppendZeroPadded(text, s % 60, 2);
    return text;
}

const char* StatusName(InputStatus status)
{
    switch (status) {
    case InputStatus::Converted: return "converted";
    case InputStatus::Failed: return "failed";
    case InputStatus::UpToDate: return "up-to-date";
    }
    return "";
}

// Starts with a comma, so the object must already hold a member, as one opened by Event does. The
// text is escaped but the key is not.
void Field(std::string& out, const char* key, const std::string& text)
{
    out += ",\"";
    out += key;
    out += "\":";
    base::AppendJsonString(out, text);
}

void Number(std::string& out, const char* key, std::uint64_t n)
{
    out += ",\"";
    out += key;
    out += "\":" + std::to_string(n);
}

// The object stays open for Field and Number to extend; Json adds the closing brace.
std::string Event(const char* name)
{
    std::string out = "{\"event\":";
    base::AppendJsonString(out, name);
    return out;
}

}  // namespace

// Whether the line is drawn is settled here for the whole run. Print does not depend on it, so
// messages reach stderr in JSON mode too.
RunReport::RunReport(ProgressMode mode, bool terminal)
    : m_mode(mode), m_line(mode == ProgressMode::Line || (mode == ProgressMode::Auto && terminal))
{
}

std::string RunReport::Counts() const
{
    std::string out;
    Number(out, "done", m_done);
    Number(out, "total", m_total);
    // A run of no inputs counts as 100 percent, which avoids 0/0; 1 of 8 done gives 12.5.
    out += ",\"percent\":" + Fixed(m_total == 0 ? 100.0 : 100.0 * static_cast<double>(m_done) / static_cast<double>(m_total), 1);
    Number(out, "cells", m_cells);
    Number(out, "bytes", m_bytes);
    return out;
}

void RunReport::Json(const std::string& object)
{
    if (m_mode != ProgressMode::Json) return;
    std::fputs((object + "}\n").c_str(), stdout);
    // Flushed per object, because a piped stdout is buffered and its reader would get events late.
    std::fflush(stdout);
}

void RunReport::Start(std::size_t inputs, std::size_t outputs, const Shard& part)
{
    m_total = inputs;
    std::string e = Event("start");
    Number(e, "total", inputs);
    Number(e, "outputs", outputs);
    Number(e, "shard", static_cast<std::uint64_t>(part.K));
    Number(e, "shards", static_cast<std::uint64_t>(part.N));
    Json(e);
    ShowLine(true);
}

void RunReport::InputDone(const std::string& path, InputStatus status, std::uint64_t cells, std::uint64_t bytes)
{
    // Counted first, so that both the JSON object and the line include this input. Only the last
    // input forces a redraw.
    ++m_done;
    (status == InputStatus::Converted ? m_converted : status == InputStatus::Failed ? m_failedInputs : m_upToDate)++;
    m_cells += cells;
    m_bytes += bytes;
    std::string e = Event("input");
    Field(e, "path", path);
    Field(e, "status", StatusName(status));
    e += Counts();
    Json(e);
    ShowLine(m_done == m_total);
}

void RunReport::Stage(const char* stage, const std::string& path)
{
    m_stage = std::string(stage) + " " + path;
    std::string e = Event("stage");
    Field(e, "stage", stage);
    Field(e, "path", path);
    Json(e);
    ShowLine(true);
}

void RunReport::Wrote(std::uint64_t bytes)
{
    m_bytes += bytes;
}

void RunReport::Error(const std::string& line)
{
    // Set before the stop check, so Failed() holds even when the line itself is held back.
    m_failed = true;
    // Once a stop is asked for, what fails is its doing: one line at the end says so.
    if (base::StopRequested()) return;
    std::string e = Event("error");
    Field(e, "text", line);
    Json(e);
    Print(line);
}

void RunReport::Warning(const std::string& line)
{
    std::string e = Event("warning");
    Field(e, "text", line);
    Json(e);
    Print("warning: " + line);
}

void RunReport::Note(const std::string& line)
{
    if (m_line) Print(line);
}

// Notes and datum warnings share one set of texts already told, so repeating them for every input
// costs nothing.
void RunReport::Transformation(const std::string& line, const std::vector<std::string>& datumWarnings)
{
    if (!line.empty() && m_transformations.insert(line).second) {
        std::string e = Event("note");
        Field(e, "text", line);
        Json(e);
        Print(line);
    }
    for (const std::string& warning : datumWarnings)
        if (m_transformations.insert(warning).second) Warning(warning);
}

void RunReport::Stopped(int signal)
{
    ClearLine();
    std::string e = Event("stopped");
    Field(e, "signal", base::SignalName(signal));
    e += Counts();
    Json(e);
}

void RunReport::End(int status)
{
    ClearLine();
    std::string e = Event("end");
    Number(e, "status", static_cast<std::uint64_t>(status));
    Number(e, "converted", m_converted);
    Number(e, "failed", m_failedInputs);
    Number(e, "up_to_date", m_upToDate);
    e += Counts();
    // Measured from the construction of the report, not from Start.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    e += ",\"seconds\":" + Fixed(seconds, 3);
    Json(e);
}

void RunReport::Print(const std::string& line)
{
    ClearLine();
    std::fprintf(stderr, "korvale-convert: %s\n", line.c_str());
    ShowLine(true);
}

void RunReport::ShowLine(bool force)
{
    if (!m_line) return;
    const auto now = std::chrono::steady_clock::now();
    // Keeps many quick inputs from flooding the terminal. A skipped update loses nothing, as the
    // counters show it at the next drawing.
    if (!force && now - m_shown < LineInterval) return;
    m_shown = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    std::string text = "korvale-convert: " + std::to_string(m_done) + " of " + std::to_string(m_total) + " inputs, " +
                       Short(static_cast<double>(m_cells)) + " cells, " + Short(static_cast<double>(m_bytes));
    // From 1000 on, Short ends in a prefix that the B joins: 999 gives "999 B", 1200 gives "1.2
    // kB".
    text += (m_bytes < 1000 ? " B" : "B") + std::string(" written");
    // 10 of 40 inputs in 20 s make 0.5 inputs/s, so the other 30 need 60 s, shown as 1:00 left.
    if (m_done > 0 && m_done < m_total && seconds > 0.0) {
        const double rate = static_cast<double>(m_done) / seconds;
        text += ", " + Fixed(rate, 1) + " inputs/s, " + Clock(static_cast<double>(m_total - m_done) / rate) + " left";
    }
    if (!m_stage.empty()) text += "; " + m_stage;
    // Each line covers the one before (no terminal escapes, which not every
    // console understands).
    const int width = static_cast<int>(text.size());
    // Blanks cover what a longer line left behind: after a width of 80, a text of 72 is followed
    // by 8 blanks.
    std::fprintf(stderr, "\r%s%*s", text.c_str(), std::max(0, m_width - width), "");
    std::fflush(stderr);
    m_width = width;
}

void RunReport::ClearLine()
{
    // A width of 0 means no line is showing, so clearing twice writes nothing more.
    if (m_line && m_width > 0) std::fprintf(stderr, "\r%*s\r", m_width, "");
    m_width = 0;
}

}  // namespace korvale::convert
