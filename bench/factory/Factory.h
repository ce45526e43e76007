#pragma once
// A made-up factory written into a data file through the program's own schema, for benchmarks.
// Same seed, same size: the same rows.
#include <QString>

namespace pwbench {

struct FactorySize {
    int workshops;
    int employees;
    int styles;
    int proceduresPerStyle;
    int taskRows;
    int months;
    static FactorySize byName(const QString& name);  // "small", "medium", "large", "decade"
};

// Makes a new data file at path (copied from initialDb, opened as the program opens it) and fills it.
// Returns false with a message on failure.
bool MakeFactory(const QString& path, const QString& initialDb, const FactorySize& size, quint32 seed, QString* error);

// The months the rows are spread over: "2025-01" ... counting forward.
QString FactoryMonth(int index);

}  // namespace pwbench
