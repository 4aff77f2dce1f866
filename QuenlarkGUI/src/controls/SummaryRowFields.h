#pragma once
// What the landing and issue summary rows show (the dashboard, the
// version-control dashboard and search draw them): the state symbols and
// colours and the row fields. Colours are names of the theme's colours; QML
// reads them as Theme[name]. Pure functions, any thread.

#include "controls/CardList.h"
#include "models/Landing.h"
#include "models/QuenlarkIssue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace Quenlark {

QString landingStateSymbol(const std::optional<std::string> &state);
QString landingStateColorName(const std::optional<std::string> &state);
QString issueStateSymbol(const std::optional<std::string> &state);
QString issueStateColorName(const std::optional<std::string> &state);

// What a landing's summary row shows, one role each: the state's symbol and
// colour, the title, "#7" (empty without a number) and the state in capitals
// (empty without one).
struct LandingRowFields {
    QString icon;
    QString colorName;
    QString title;
    QString number;
    QString stateLabel;
    friend bool operator==(const LandingRowFields &, const LandingRowFields &) = default;

    enum Role { IconRole = CardListFirstFieldRole, ColorNameRole, TitleRole, NumberRole, StateLabelRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const LandingRowFields &fields, int role);
};

// What an issue's summary row shows, one role each: the state's symbol and
// colour, the title, the number and "3 comments" (empty without comments).
struct IssueRowFields {
    QString icon;
    QString colorName;
    QString title;
    QString number;
    QString comments;
    friend bool operator==(const IssueRowFields &, const IssueRowFields &) = default;

    enum Role { IconRole = CardListFirstFieldRole, ColorNameRole, TitleRole, NumberRole, CommentsRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const IssueRowFields &fields, int role);
};

LandingRowFields landingRowFields(const Landing &landing);
IssueRowFields issueRowFields(const QuenlarkIssue &issue);

} // namespace Quenlark
