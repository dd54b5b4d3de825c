// Opening the corpus metafiles through the main window, compared with
// reference pictures that were checked by eye (tests/data/metafile/).
//
// To write the references again after a deliberate change in drawing:
//   TRAMIVO_WRITE_METAFILE_REFERENCES=1 test_shell_metafile_open_test
// then look at every picture before committing it.
#include "shell_fixture.h"

#include "support/corpus.h"

#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdlib>

using namespace shell_test;

namespace {

// A pixel differs when one of its channels is off by more than this; a
// picture matches when at most kMaxDifferentShare of its pixels differ.
// Font rendering may move a glyph's pixels; shapes and colours may not.
constexpr int kChannelTolerance = 64;
constexpr double kMaxDifferentShare = 0.01;

QString referencePath(const std::string &file)
{
    return QStringLiteral(TRAMIVO_SOURCE_DIR "/tests/data/metafile/%1.png").arg(QString::fromStdString(file));
}

bool writingReferences()
{
    return qEnvironmentVariableIsSet("TRAMIVO_WRITE_METAFILE_REFERENCES");
}

double differentShare(const QImage &got, const QImage &want)
{
    const QImage a = got.convertToFormat(QImage::Format_RGB32);
    const QImage b = want.convertToFormat(QImage::Format_RGB32);
    std::int64_t different = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                          std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            different += d > kChannelTolerance;
        }
    }
    return double(different) / (double(a.width()) * a.height());
}

class MetafileOpenTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        corpus = testing_support::testdataDir();
        if (corpus.empty())
            GTEST_SKIP() << "picture corpus absent: metafile openings not run";
        rows = testing_support::expectedRows(corpus, "metafile");
        ASSERT_EQ(rows.size(), 25u);
    }

    scan::TMDIChild *openRow(const testing_support::ExpectedRow &row)
    {
        errors.clear();
        return open(QString::fromStdString((corpus / row.folder / row.file).string()));
    }

    std::filesystem::path corpus;
    std::vector<testing_support::ExpectedRow> rows;
};

TEST_F(MetafileOpenTest, GoodMetafilesLookLikeTheirReferences)
{
    int compared = 0;
    for (const auto &row : rows) {
        if (row.outcome != "load")
            continue;
        SCOPED_TRACE(row.file);
        auto *w = openRow(row);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(errors.messages().isEmpty()) << errors.messages().join(' ').toStdString();
        const QImage &got = w->Image1->bitmap().image();
        EXPECT_EQ(w->Image1->size(), got.size());
        EXPECT_EQ(w->Image_arriere_plan->bitmap().image(), got);
        const QString reference = referencePath(row.file);
        if (writingReferences()) {
            ASSERT_TRUE(got.convertToFormat(QImage::Format_RGB888).save(reference))
                << reference.toStdString();
        } else {
            const QImage want(reference);
            ASSERT_FALSE(want.isNull()) << "no reference picture " << reference.toStdString();
            ASSERT_EQ(got.size(), want.size());
            EXPECT_LE(differentShare(got, want), kMaxDifferentShare);
            ++compared;
        }
        w->close();
        settle();
    }
    if (!writingReferences()) {
        EXPECT_EQ(compared, 20);
    }
}

TEST_F(MetafileOpenTest, DamagedMetafilesFailOrPlayWithinTheirRecords)
{
    for (const auto &row : rows) {
        if (row.outcome == "load")
            continue;
        SCOPED_TRACE(row.file);
        auto *w = openRow(row);
        ASSERT_NE(w, nullptr);
        if (row.outcome == "fail" || !errors.messages().isEmpty()) {
            EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("MetaFichier incorrect.")});
            EXPECT_FALSE(w->Image1->hasBitmap());
        } else {
            EXPECT_TRUE(w->Image1->hasBitmap());
        }
        w->close();
        settle();
    }
}

// Damage that leaves a metafile's header whole: the opening fails with the
// metafile message, and the window stays empty.
TEST_F(MetafileOpenTest, CutMetafilesFail)
{
    for (const char *name : {"fulltest.wmf", "test-166.emf"}) {
        SCOPED_TRACE(name);
        const auto bytes = testing_support::readFile(corpus / "metafile" / name);
        ASSERT_FALSE(bytes.empty());
        const QByteArray half(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size() / 2));
        const QString path = write(QString::fromLatin1(name), half);
        errors.clear();
        auto *w = open(path);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("MetaFichier incorrect.")});
        EXPECT_FALSE(w->Image1->hasBitmap());
        w->close();
        settle();
    }
}

} // namespace
