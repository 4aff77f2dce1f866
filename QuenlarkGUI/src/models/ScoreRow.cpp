#include "ScoreRow.h"

#include "LenientJSON.h"

std::string ScoreRow::displayScorerName() const
{
    for (const auto *field : {&scorerName, &scorerId}) {
        if (*field) {
            if (auto trimmed = nonEmptyTrimmed(std::string_view(**field)))
                return *trimmed;
        }
    }
    return "Unknown";
}
