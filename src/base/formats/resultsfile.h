#pragma once

#include "rows/resultrow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Result files read back into rows: the tab-separated text Save To File and `--format tsv`
// write, and the jsonl of `--format jsonl`. Plain bytes in, rows out; no widget.
namespace ResultsFile {

// True when `line` (without its line end; a carriage return at its end is allowed) is the
// header of a results file: the twelve export names, tab-separated, nothing else.
bool isResultsHeader(const QString &line);
// The same for the first line of raw bytes (the header is ASCII whatever the encoding).
bool startsWithResultsHeader(const QByteArray &bytes);

// The text of a results file: UTF-8 when the bytes are valid UTF-8, else the locale's
// encoding, which Tsv::fileCodec wrote it in when that held every character.
QString decode(const QByteArray &bytes);

// The rows of a results file. Its first line must be the header; each further line is split
// at tabs into at most twelve cells (a line with more tabs keeps the first twelve, one with
// fewer the cells as far as they go); blank lines are skipped. An empty cell is no item (a
// results file writes an item without text and a missing one alike), "ERROR" in the HTTP
// Code column the error cell (its reason is not in the file) and "MORE THAN ONE!" in the
// title, h1, canonical and robots columns the marker. A row with a status counts as checked.
// False, with `problem` in words, when the first line is no results header.
bool readTsv(const QByteArray &bytes, std::vector<ResultRow> *rows, QString *problem = nullptr);

// Every line of a jsonl file with readJsonLine(); blank lines (and a carriage return at a
// line's end) are skipped. False, with `problem` naming the line (from 1), when a line is
// refused: then `rows` is left as it was.
bool readJsonFile(const QByteArray &bytes, std::vector<ResultRow> *rows,
                  QString *problem = nullptr);

// jsonl when the first byte that is not white space is "{", a results file otherwise.
bool isJsonl(const QByteArray &bytes);
// readJsonFile() or readTsv(), as isJsonl() tells.
bool read(const QByteArray &bytes, std::vector<ResultRow> *rows, QString *problem = nullptr);

// The URL column of a results file, one address a row without the ASCII white space at its
// ends (TextLines::addressFromLine), blank ones left out: what Load From File takes of it.
QStringList addresses(const QByteArray &bytes);

} // namespace ResultsFile
