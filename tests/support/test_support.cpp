/*
 * Locates the picture corpus by its table and diverts error box texts into a list for the lifetime
 * of a recorder.
 */
#include "support/test_support.h"

#include "platform/widgets/errorbox.h"

namespace testing_support {

std::filesystem::path testdataDir()
{
    std::filesystem::path dir(TRAMIVO_CORPUS_DIR);
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / "expected.tsv", ec))
        return dir;
    return {};
}

ErrorBoxRecorder::ErrorBoxRecorder()
{
    platform::setErrorPresenter([this](const QString &text) { messages_ << text; });
}

ErrorBoxRecorder::~ErrorBoxRecorder()
{
    // The presenter set in the constructor captures this, so it must be replaced before the
    // recorder goes.
    platform::setErrorPresenter({});
}

} // namespace testing_support
