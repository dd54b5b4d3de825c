#pragma once
// Helpers shared by the tests.

#include <QString>
#include <QStringList>
#include <filesystem>

namespace testing_support {

// The shared picture corpus, or an empty path when it is absent (tests that
// need it then call GTEST_SKIP with a message).
std::filesystem::path testdataDir();

// Records the texts of error boxes instead of showing them, while alive.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    const QStringList &messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    QStringList messages_;
};

} // namespace testing_support
