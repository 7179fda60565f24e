#pragma once

// The floor the reply benchmarks hold their readers against: a POS reply handed over as UTF-8, both levels (the
// envelope and the rows escaped in its result) parsed in place by plain pugixml, and every row walked to each of its
// fields' name and text. Nothing is kept.

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>

// The reply parsed as the floor reads it; gives the element that holds the rows.
struct PlainParse
{
    QByteArray outer;
    pugi::xml_document envelope;
    pugi::xml_document table;

    // `response` and `result` name the body's elements (those of the POS jobs unless told).
    explicit PlainParse(const QString &reply, const char *response = "MobResponse", const char *result = "MobResult")
        : outer(reply.toUtf8())
    {
        envelope.load_buffer_inplace(outer.data(), size_t(outer.size()));
        const pugi::xml_node resultElement =
            envelope.child("soap:Envelope").child("soap:Body").child(response).child(result);
        char *inner = const_cast<char *>(resultElement.child_value());
        table.load_buffer_inplace(inner, std::strlen(inner));
    }
    pugi::xml_node rows() const { return table.first_child(); }
};

// The whole floor; gives the number of rows walked.
inline qsizetype walkWithPugixml(const QString &reply, const char *response = "MobResponse",
                                 const char *result = "MobResult")
{
    const PlainParse parsed(reply, response, result);
    qsizetype rows = 0;
    std::size_t characters = 0;
    for (const pugi::xml_node row : parsed.rows().children("Table")) {
        ++rows;
        for (const pugi::xml_node field : row.children())
            characters += std::strlen(field.name()) + std::strlen(field.child_value());
    }
    benchmark::DoNotOptimize(characters);
    return rows;
}
