#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// One category of the classic front's layout: a family of the terminal's button layout.
struct ClassicCategory
{
    QString code; // the family's code, or its running index when the layout gives none
    QString name; // "" when none

    friend bool operator==(const ClassicCategory &, const ClassicCategory &) = default;
};

// One article of the classic front: picked from the grid, or typed, searched or scanned.
struct ClassicArticle
{
    QString code;                  // the article's product code
    QString name;                  // its description
    QString categoryCode;          // "" for articles that were not picked from the grid
    std::optional<QUrl> imageUri;  // https address of its picture, or none

    friend bool operator==(const ClassicArticle &, const ClassicArticle &) = default;
};

using ClassicCategories = QList<ClassicCategory>;
using ClassicArticles = QList<ClassicArticle>;

class QDebug;
QDebug operator<<(QDebug debug, const ClassicCategory &category);
QDebug operator<<(QDebug debug, const ClassicArticle &article);
