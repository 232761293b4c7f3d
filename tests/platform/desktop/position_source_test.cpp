// The position source over Qt Positioning, fed by a source the test answers
// for: what each of the source's answers becomes, and a source that goes
// while it is asked.

#ifdef VELMINA_HAVE_QT_POSITIONING

#include "platform/position_source_qt.h"
#include "support/test_support.h"

#include <QtPositioning/QGeoPositionInfoSource>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace velmina;
using velmina::testing::processEventsUntil;

namespace {

// A Qt source that stays silent until the test tells it what to answer. A request only notes its
// timeout; answer() and fail() then emit the signals a real source would, so the test decides when
// a reading ends and how.
class AnsweredSource final : public QGeoPositionInfoSource {
public:
    AnsweredSource() : QGeoPositionInfoSource(nullptr) {}

    PositioningMethods methods = AllPositioningMethods;
    // Empty until the first request, which is how a test sees that the reading reached the source
    // at all.
    std::optional<int> askedTimeout;

    void requestUpdate(int timeout) override { askedTimeout = timeout; }
    void startUpdates() override {}
    void stopUpdates() override {}
    // An invalid position, so a reading cannot be met from an older fix and has to wait for the
    // answer.
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return methods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }

    void answer(const QGeoPositionInfo &info) { Q_EMIT positionUpdated(info); }
    void fail(Error error) { Q_EMIT errorOccurred(error); }
};

// How one reading ended: with a position or with an error. `ended` is set after either, so it
// alone says that the other two are final.
struct Reading {
    std::optional<GeoPosition> position;
    std::optional<PositionError::Kind> error;
    bool ended = false;
};

// Starts a reading, lets `answer` reply for the source, and waits for the end.
Reading readWith(PositionSource &source, AnsweredSource *&asked, const std::function<void()> &answer)
{
    auto result = std::make_shared<Reading>();
    // The lambda captures nothing and takes what it needs as parameters. Captures would live in
    // the temporary lambda object, which is gone once this statement ends, while the coroutine may
    // still be suspended.
    [](PositionSource &source, std::shared_ptr<Reading> result) -> QCoro::Task<> {
        try {
            result->position = co_await source.currentPosition();
        } catch (const PositionError &error) {
            result->error = error.kind;
        }
        result->ended = true;
    }(source, result);
    // The task runs up to its first suspension when it is called, so the request must already have
    // been made here, with no events processed.
    EXPECT_TRUE(asked->askedTimeout.has_value()) << "the reading did not ask the source";
    EXPECT_FALSE(result->ended) << "the reading ended before the source answered";
    answer();
    EXPECT_TRUE(processEventsUntil([&] { return result->ended; }));
    return *result;
}

QGeoPositionInfo fixAt(double latitude, double longitude, std::optional<double> accuracy)
{
    // Qt counts a fix as valid only with both a valid coordinate and a valid time, so the time is
    // always given.
    QGeoPositionInfo info(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc());
    if (accuracy)
        info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, *accuracy);
    return info;
}

} // namespace

TEST(QtPositionSource, EachAnswerOfTheSourceEndsTheReadingItsOwnWay)
{
    struct Case {
        const char *name;
        std::function<void(AnsweredSource &)> answer;
        std::optional<GeoPosition> position;
        std::optional<PositionError::Kind> error;
    };
    // Only a refused access has a kind of its own; a timeout, a closed service and an invalid fix
    // all end as `other`. A fix without accuracy is still good and reports 0.
    const std::vector<Case> cases = {
        {"a fix with its accuracy", [](AnsweredSource &s) { s.answer(fixAt(55.7558, 37.6173, 14.6)); },
         GeoPosition{55.7558, 37.6173, 14.6}, std::nullopt},
        {"a fix without accuracy", [](AnsweredSource &s) { s.answer(fixAt(-33.9, 151.2, std::nullopt)); },
         GeoPosition{-33.9, 151.2, 0}, std::nullopt},
        {"an invalid fix", [](AnsweredSource &s) { s.answer(QGeoPositionInfo()); }, std::nullopt,
         PositionError::Kind::other},
        {"access refused", [](AnsweredSource &s) { s.fail(QGeoPositionInfoSource::AccessError); }, std::nullopt,
         PositionError::Kind::access},
        {"timed out", [](AnsweredSource &s) { s.fail(QGeoPositionInfoSource::UpdateTimeoutError); }, std::nullopt,
         PositionError::Kind::other},
        {"service closed", [](AnsweredSource &s) { s.fail(QGeoPositionInfoSource::ClosedError); }, std::nullopt,
         PositionError::Kind::other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<AnsweredSource>();
        // Taken before the ownership moves into the position source; it is good for as long as
        // that source lives.
        AnsweredSource *asked = owned.get();
        const auto source = qtPositionSource(std::move(owned), 30000);
        const Reading reading = readWith(*source, asked, [&] { c.answer(*asked); });
        EXPECT_EQ(asked->askedTimeout, 30000);
        EXPECT_EQ(reading.error, c.error);
        // Stops the test here if only one side has a position, since both are read just below.
        ASSERT_EQ(reading.position.has_value(), c.position.has_value());
        if (c.position) {
            EXPECT_DOUBLE_EQ(reading.position->latitude, c.position->latitude);
            EXPECT_DOUBLE_EQ(reading.position->longitude, c.position->longitude);
            EXPECT_DOUBLE_EQ(reading.position->accuracy, c.position->accuracy);
        }
    }
}

TEST(QtPositionSource, ASecondAnswerAfterTheFirstChangesNothing)
{
    auto owned = std::make_unique<AnsweredSource>();
    AnsweredSource *asked = owned.get();
    const auto source = qtPositionSource(std::move(owned), 1000);
    // Both signals arrive in one go. The first settles the reading, and the error after it must
    // neither replace the position nor end the reading again.
    const Reading reading = readWith(*source, asked, [&] {
        asked->answer(fixAt(1, 2, 3));
        asked->fail(QGeoPositionInfoSource::AccessError);
    });
    EXPECT_FALSE(reading.error.has_value());
    ASSERT_TRUE(reading.position.has_value());
    EXPECT_DOUBLE_EQ(reading.position->latitude, 1);
}

TEST(QtPositionSource, ASourceThatGoesWhileAskedEndsTheReadingAsAnError)
{
    auto owned = std::make_unique<AnsweredSource>();
    AnsweredSource *asked = owned.get();
    auto source = qtPositionSource(std::move(owned), 1000);
    // Destroys the source while the reading is suspended inside it. If that did not end the
    // reading, its caller would wait for good. `asked` dangles from here on and must not be used
    // again.
    const Reading reading = readWith(*source, asked, [&] { source.reset(); });
    EXPECT_EQ(reading.error, PositionError::Kind::other);
}

TEST(QtPositionSource, TheServiceIsOnOnlyWhileTheSourceHasAMethod)
{
    auto owned = std::make_unique<AnsweredSource>();
    AnsweredSource *asked = owned.get();
    const auto source = qtPositionSource(std::move(owned), 1000);
    EXPECT_TRUE(source->serviceEnabled());
    // Changed after the source was handed over, so the service state has to be asked for each time
    // and not remembered from the start.
    asked->methods = QGeoPositionInfoSource::NoPositioningMethods;
    EXPECT_FALSE(source->serviceEnabled());
    // Permission is a separate question: it stays granted even when there is no method to find a
    // position with.
    EXPECT_EQ(source->permission(), LocationPermission::granted);
}

#endif
