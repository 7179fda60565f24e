/*
 * Checks a message and its server settings, and turns header values into ASCII text. The check
 * throws ArgumentError at the first value that fails. The encoding does not repeat it: building a
 * mailbox relies on an address that has already passed, since it is converted without a test of
 * its own. Header text that is plain ASCII stays readable, and the rest becomes base64 encoded
 * words.
 */
#include "smtp_client.h"

#include "pos_error.h"

#include <QRegularExpression>

namespace {

constexpr int maxAddressLength = 254;
constexpr int maxEncodedBytes = 45; // 60 base64 characters: "=?UTF-8?B?" + 60 + "?=" is 72, within 75

bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Header values go out on one line: no CR, LF or other control character may reach them.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

void requireHeaderText(const QString &text, const char *message)
{
    if (hasControlCharacter(text))
        throw ArgumentError(QString::fromUtf8(message));
}

bool isHostName(const QString &host)
{
    // Labels joined by dots, each starting and ending with a letter or digit, with one final dot
    // allowed. "mail.example" passes and "-mail.example" does not; an IPv4 address passes as a
    // name as well.
    static const QRegularExpression name(
        QStringLiteral(R"(^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\.?$)"));
    // Looks only at the characters and asks for at least one colon, as in "::1"; the structure of
    // the address is left unchecked.
    static const QRegularExpression ipv6(QStringLiteral(R"(^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$)"));
    return host.size() <= 253 && (name.match(host).hasMatch() || ipv6.match(host).hasMatch());
}

bool isContentType(const QByteArray &type)
{
    // One type and one subtype, as in "text/plain". Parameters are refused, because the semicolon
    // is not in the set.
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$)"));
    return pattern.match(QString::fromLatin1(type)).hasMatch();
}

QByteArray encodedWord(const QByteArray &utf8)
{
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

} // namespace

bool SmtpClient::isSendableAddress(const QString &address)
{
    // Both sides of the @ are ASCII, which lets mailbox convert the address to Latin-1 without
    // loss. The domain needs no dot, so "user@localhost" passes.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)"
        R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$)"));
    return address.size() <= maxAddressLength && pattern.match(address).hasMatch();
}

void SmtpClient::checkSendable(const SmtpSettings &settings, const SmtpMessage &message)
{
    if (!isHostName(settings.host))
        throw ArgumentError(QStringLiteral("O servidor SMTP não é válido."));
    if (settings.port < 1 || settings.port > 65535)
        throw ArgumentError(QStringLiteral("A porta SMTP não é válida."));
    if (!isSendableAddress(message.from.address))
        throw ArgumentError(QStringLiteral("O email do remetente não é válido."));
    if (!isSendableAddress(message.to.address))
        throw ArgumentError(QStringLiteral("O email do destinatário não é válido."));
    requireHeaderText(message.from.displayName, "O nome do remetente tem quebras de linha ou caracteres de controlo.");
    requireHeaderText(message.to.displayName, "O nome do destinatário tem quebras de linha ou caracteres de controlo.");
    requireHeaderText(message.subject, "O assunto do email tem quebras de linha ou caracteres de controlo.");
    for (const auto &attachment : message.attachments) {
        // Trimmed only for this test: a name of nothing but spaces counts as missing, and the
        // stored name is unchanged.
        if (attachment.fileName.trimmed().isEmpty())
            throw ArgumentError(QStringLiteral("Um anexo do email não tem nome."));
        requireHeaderText(attachment.fileName, "O nome de um anexo tem quebras de linha ou caracteres de controlo.");
        if (!isContentType(attachment.contentType))
            throw ArgumentError(QStringLiteral("O tipo de um anexo do email não é válido."));
    }
}

QByteArray SmtpHeaderText::encodeText(const QString &text, const QByteArray &separator)
{
    // Plain text containing "=?" is encoded too, since a mail program could take it for the start
    // of an encoded word. Empty text leaves here as an empty value.
    if (isPrintableAscii(text) && !text.contains(QLatin1String("=?")))
        return text.toLatin1();

    // Encoded words never split a character: each holds whole UTF-8 sequences.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        // A character outside the basic plane takes two UTF-16 units; converted one by one, the
        // halves would not give valid UTF-8 for it.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        // Tested before the character is added: 22 letters "é" take 44 bytes, and the next would
        // make 46, so it starts a new word.
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > maxEncodedBytes) {
            words.append(encodedWord(chunk));
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words.append(encodedWord(chunk));
    // Mail programs drop white space between neighbouring encoded words, so a white-space
    // separator does not show in the decoded text.
    return words.join(separator);
}

QByteArray SmtpHeaderText::mailbox(const SmtpAddress &mailbox)
{
    const QByteArray address = mailbox.address.toLatin1();
    if (mailbox.displayName.isEmpty())
        return address;
    QByteArray phrase;
    if (isPrintableAscii(mailbox.displayName) && !mailbox.displayName.contains(QLatin1String("=?"))) {
        QByteArray quoted = mailbox.displayName.toLatin1();
        // Backslashes must be doubled first; in the other order, the ones added before the quotes
        // would be doubled as well and the quotes would end the phrase early.
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        phrase = '"' + quoted + '"';
    } else {
        // Encoded words stay outside quotation marks, because mail programs do not decode them
        // inside a quoted string.
        phrase = encodeText(mailbox.displayName);
    }
    return phrase + " <" + address + '>';
}
