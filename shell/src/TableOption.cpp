// The --table option's checks and its refusals.
#include "shell/TableOption.h"

#include <vector>

#include "engine/platform/ProgramText.h"
#include "lighting/TableRun.h"

// Checks the folder itself first, then the table in it, and hands the table on for the run only
// when both pass. A refusal is shown as an error and returns 2, which main returns as the exit
// status before the first-run notice is used up.
int PrepareTable(const std::string& folder, const char16_t* caption) {
    std::string problem;
    if (!CheckTableFolder(folder, &problem)) {
        cc::ShowProgramText("velorin-lighting: --table: " + problem + "\n", true, caption);
        return 2;
    }
    RUN_TABLE table;
    std::vector<std::string> problems;
    if (!CheckTable(folder, &table, &problems)) {
        std::string text = "velorin-lighting: the table " + TableFullPath(folder) +
                           " cannot be shown (" + std::to_string(problems.size()) +
                           (problems.size() == 1 ? " problem):\n" : " problems):\n");
        for (const std::string& line : problems) {
            text += line + "\n";
        }
        cc::ShowProgramText(text, true, caption);
        return 2;
    }
    UseRunTable(table);
    return 0;
}

// A table can also be refused once the run has begun; 2 then replaces the engine's result.
int TableRunResult(int result) {
    return RunTableRefused() ? 2 : result;
}
