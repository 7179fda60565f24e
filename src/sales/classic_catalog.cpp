/*
 * Writes a category or an article to a debug stream as one line of text, with QDebugStateSaver
 * restoring the stream's spacing settings when the operator returns.
 */
#include "classic_catalog.h"

#include <QDebug>

QDebug operator<<(QDebug debug, const ClassicCategory &category)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ClassicCategory(" << category.code << ", " << category.name << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ClassicArticle &article)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ClassicArticle(" << article.code << ", " << article.name << ", " << article.categoryCode << ", "
                    << (article.imageUri ? article.imageUri->toString() : QStringLiteral("none")) << ')';
    return debug;
}
