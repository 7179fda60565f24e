#pragma once

// A reader of MIME messages for tests that look at what a mail server received: headers (unfolded, names
// compared ignoring case), RFC 2047 encoded words, multipart bodies and the base64 and quoted-printable
// transfer encodings. It reads well-formed messages; it is not a validator.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct MimePart
{
    QList<QPair<QByteArray, QByteArray>> headers; // unfolded, in order, values as sent
    QByteArray body;                              // decoded by its Content-Transfer-Encoding (not for multiparts)
    QList<MimePart> parts;                        // the parts of a multipart body, in order

    // The raw value of the first header of that name, or an empty text.
    QByteArray header(const QByteArray &name) const;
    // How many headers of that name there are.
    int headerCount(const QByteArray &name) const;
    // The value of the first header of that name with its encoded words decoded.
    QString text(const QByteArray &name) const;
    // The media type in lower case, without parameters ("multipart/mixed").
    QByteArray mediaType() const;
    // A parameter of a header ("boundary" of Content-Type, "filename" of Content-Disposition), unquoted.
    QByteArray parameter(const QByteArray &headerName, const QByteArray &parameter) const;
    // The attachment's file name, its encoded words decoded.
    QString fileName() const;
};

MimePart parseMime(const QByteArray &message);
// Decodes the RFC 2047 encoded words (B and Q, UTF-8 and ISO-8859-1) of a header value.
QString decodeHeaderText(const QByteArray &value);
