// What GDAL and Python make of the files the program writes: the helpers of the tests that
// check the program's files against them.
#pragma once
#include <string>
#include <vector>

// the lines of a text without their line ends; empty lines kept unless keepEmpty is false
std::vector<std::string> textLines(const std::string& text, bool keepEmpty = true);

// What a Python script prints when run over args (each passed as one word), line by line;
// its error output among them when withErrors is set.
std::vector<std::string> pythonLines(const std::string& script, const std::vector<std::string>& args,
                                     bool withErrors = true);

// A table as GDAL reads it: a first line of its fields, "name:type" (with "(width.precision)"
// when withWidths is set; a subtype stands for its type), then one line per feature of
// '|'-joined values, nulls empty.
std::vector<std::string> gdalTable(const std::string& file, bool withWidths, bool withErrors = true);

// the records of a CSV file as Python's csv module reads them
std::vector<std::vector<std::string>> pythonCsvRecords(const std::string& file);
// True when python3 runs
bool havePython();
