// Uploads: one multipart request for bytes or a file streamed from disk,
// and the chunked upload of large files over a server session that
// survives a failed call (and the app's restart) through a resume record.

#include "api/velmina_api.h"

#include "api/upload_support.h"
#include "l10n/tr.h"
#include "utils/worker.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUuid>

namespace velmina {

namespace {

// The content decides first, because a name can mislead. Plain text is too vague a finding to
// settle it: notes.md is recognised by content as text/plain, so the loop over the names gets to
// give the more exact type. Names are tried in the order given and judged by extension alone,
// without reading a file.
QByteArray contentTypeOf(const QByteArray &leading, const QStringList &names)
{
    static const QMimeDatabase database;
    if (!leading.isEmpty()) {
        const QMimeType byContent = database.mimeTypeForData(leading);
        if (byContent.isValid() && !byContent.isDefault() && byContent.name() != u"text/plain")
            return byContent.name().toLatin1();
    }
    for (const QString &name : names) {
        const QMimeType byName = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (byName.isValid() && !byName.isDefault())
            return byName.name().toLatin1();
    }
    return QByteArrayLiteral("application/octet-stream");
}

// The answer of a single upload: a response for 2xx, else the client's error.
HttpResponse responseOrThrow(HttpResult result)
{
    if (!result.isResponse())
        throw HttpClientError(std::move(result.error()));
    HttpResponse &response = result.response();
    // The response travels inside the error, so a caller that catches it can still read the status
    // and the server's body.
    if (response.status < 200 || response.status > 299)
        throw HttpClientError(HttpError{HttpErrorKind::BadResponse, QStringLiteral("HTTP %1").arg(response.status),
                                        std::move(response)});
    // The reference points into the parameter, which this function owns; without the move the
    // whole body would be copied.
    return std::move(response);
}

HttpError cancelError()
{
    return HttpError{HttpErrorKind::Cancel, QStringLiteral("Upload cancelled"), std::nullopt};
}

// One chunk read at its own offset, on a worker: a fresh 8 MiB read is some
// two thousand page faults, a few ms the UI thread need not spend. Not a
// coroutine: the lambda is made here (see utils/worker.h).
QCoro::Task<QByteArray> readChunkOnWorker(QString path, qint64 start, qint64 length)
{
    // Every call opens its own QFile, so the worker shares no file position with the handle that
    // uploadLargeFile holds open. A short read is an error: a shrunken file would otherwise send a
    // chunk that no longer fits the size announced at the start.
    return runOnWorker<QByteArray>([path = std::move(path), start, length] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(start))
            throw std::runtime_error("The file to send cannot be read");
        QByteArray bytes = file.read(length);
        if (bytes.size() != length)
            throw std::runtime_error("The file changed while it was sent");
        return bytes;
    });
}

} // namespace

QCoro::Task<HttpResponse> VelminaApi::uploadBytes(QByteArray bytes, QString fileName, CancelTokenPtr cancelToken,
                                                  SendProgress onSendProgress)
{
    // The type is taken before the bytes are moved into the form below. The first 8192 bytes are
    // enough for recognition.
    const QByteArray type = contentTypeOf(bytes.left(8192), {fileName});
    auto form = std::make_shared<MultipartForm>();
    form->parts.append({QByteArrayLiteral("file"), fileName.toUtf8(), type, std::move(bytes), {}});
    ApiRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/upload");
    request.multipart = std::move(form);
    request.sendTimeout = kUploadSendTimeout;
    request.receiveTimeout = kUploadReceiveTimeout;
    request.cancelToken = std::move(cancelToken);
    request.onSendProgress = std::move(onSendProgress);
    QCoro::Task<HttpResult> call = fetch(std::move(request));
    co_return responseOrThrow(co_await std::move(call));
}

QCoro::Task<HttpResponse> VelminaApi::uploadFile(QString path, QString fileName, CancelTokenPtr cancelToken,
                                                 SendProgress onSendProgress)
{
    const qint64 length = QFileInfo(path).size();
    // A file of exactly the threshold still goes as one request. For a missing file QFileInfo
    // gives size 0, so it takes that way too.
    if (length > kChunkedUploadThreshold) {
        const SendProgress forward = onSendProgress;
        // Turns the chunked upload's fraction into the byte counts that the caller expects: 0.25
        // of a 1000 byte file is reported as 250 of 1000. The clamp keeps the count between 0 and
        // the length.
        ChunkedProgress adapter = [forward, length](const QString &, double fraction, const QString &, const QString &) {
            if (forward)
                forward(std::llround(static_cast<double>(length) * std::clamp(fraction, 0.0, 1.0)), length);
        };
        QCoro::Task<ResultMap> chunked = uploadLargeFile(path, cancelToken, fileName, std::move(adapter));
        const ResultMap result = co_await std::move(chunked);
        if (result.success())
            co_return HttpResponse{200, result.json(), {}};
        // A cancelled upload is told apart from a failed one by the token or by the flag in the
        // result. A failure needs a status for its error: the server's own if there was one, else
        // 503 when a later try may succeed and 400 when not. A null statusCode with a transient
        // result thus becomes 503.
        if ((!cancelToken || !cancelToken->isCancelled()) && !readFlag(result.json(), {"cancelled"})) {
            const Json *code = field(result.json(), "statusCode");
            const int status = code && code->is_number_integer() ? code->get<int>() : result.transient() ? 503 : 400;
            throw HttpClientError(HttpError{HttpErrorKind::BadResponse, result.error(),
                                            HttpResponse{status, result.json(), {}}});
        }
        throw HttpClientError(cancelError());
    }
    // If the file cannot be opened here, the leading bytes stay empty and the type comes from the
    // names. The path is the second name, for a display name without an extension.
    QByteArray leading;
    {
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            leading = probe.read(12);
    }
    auto form = std::make_shared<MultipartForm>();
    // The bytes stay empty and the path is given instead, so the file is not loaded into memory as
    // in uploadBytes.
    form->parts.append(
        {QByteArrayLiteral("file"), fileName.toUtf8(), contentTypeOf(leading, {fileName, path}), {}, path});
    ApiRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/upload");
    request.multipart = std::move(form);
    request.headers.append({QByteArrayLiteral("X-Velmina-Upload-Size"), QByteArray::number(length)});
    request.sendTimeout = kUploadSendTimeout;
    request.receiveTimeout = kUploadReceiveTimeout;
    request.cancelToken = std::move(cancelToken);
    request.onSendProgress = std::move(onSendProgress);
    QCoro::Task<HttpResult> call = fetch(std::move(request));
    co_return responseOrThrow(co_await std::move(call));
}

QCoro::Task<> VelminaApi::abortUploadSession(QString serverId)
{
    QCoro::Task<HttpResult> call = deleteRequest(QStringLiteral("/upload/session/") + pathSegment(serverId));
    (void)co_await std::move(call); // a failed abort changes nothing
}

// Runs in three steps: init names the upload and learns which chunks the server has, the loop
// sends the rest, and complete has them joined. Most failures come back as a ResultMap and not as
// an exception; a cancel noticed while polling the status is thrown. The resume record is kept
// only when a later call can go on with the same upload.
QCoro::Task<ResultMap> VelminaApi::uploadLargeFile(QString pathGiven, CancelTokenPtr callerToken, QString fileNameGiven,
                                                   ChunkedProgress progressGiven, std::shared_ptr<UploadPause> pauseGiven)
{
    // Lambdas below read locals, never the coroutine's parameters.
    const QString path = pathGiven;
    const CancelTokenPtr cancelToken = callerToken;
    const ChunkedProgress progress = progressGiven;
    // The object can be destroyed while this coroutine waits, so members are used after a wait
    // only once sessionSame has confirmed that it still exists.
    QPointer<VelminaApi> self(this);
    Clock &clock = m_transport.clock();
    // A share of its own, so that removeRecord still works after the object is gone.
    const std::shared_ptr<UploadResumeStore> resumes = m_uploadResumes;
    const quint64 startSession = m_authSession;
    const auto sessionSame = [&] { return self && m_authSession == startSession; };
    // A changed session is reported just like a cancel by the caller: the rest of the file must
    // not be sent under another account's tokens.
    const auto ensureSession = [&] {
        if (!sessionSame() || (cancelToken && cancelToken->isCancelled()))
            throw HttpClientError(cancelError());
    };
    const auto report = [&](const QString &stage, double fraction, const QString &speed, const QString &eta) {
        if (progress)
            progress(stage, fraction, speed, eta);
    };
    std::optional<QString> resumeKey;
    const auto removeRecord = [&] {
        if (resumeKey && resumes)
            resumes->remove(*resumeKey);
    };
    const QString failedText = l10n::tr(QStringLiteral("Не удалось загрузить файл. Попробуйте ещё раз."));

    QString serverId;
    bool completing = false;
    std::optional<HttpError> clientError;
    bool otherError = false;
    QFile file(path);
    try {
        ensureSession();
        QString fileName = fileNameGiven.trimmed();
        // Both separators are cut, the backslash first: C:/in\clip.mp4 gives clip.mp4, and
        // /in/clip.mp4 passes the first cut whole and loses its folders in the second.
        if (fileName.isEmpty())
            fileName = path.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
        const QFileInfo info(path);
        const qint64 size = info.size();
        // Division rounded up. With a chunk size of 8, a file of 20 gives (20 + 7) / 8 = 3 chunks
        // and one of 16 gives 2. An empty file gives none, and the loop below is skipped.
        const qint64 chunks = (size + kUploadChunkSize - 1) / kUploadChunkSize;
        // Account, server, path, name, size and modification time all go into the key, so that a
        // changed file or another user does not pick up a foreign upload. Without a known account
        // there is no key and nothing is recorded.
        if (const std::optional<QString> account = uploadAccountId(m_accessToken.value_or(QString())))
            resumeKey = uploadResumeKey(m_baseUrl, *account, path, fileName, size,
                                        info.lastModified().toMSecsSinceEpoch());
        std::optional<QString> resumed;
        if (resumeKey && resumes)
            resumed = resumes->load(*resumeKey);
        const QString requestedId = resumed.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Saved before the server is asked: if the app ends during init or later, the next call
        // finds this id and asks for the same upload again.
        if (resumeKey && resumes)
            resumes->save(*resumeKey, requestedId);
        ensureSession();
        report(QStringLiteral("preparing"), 0.0, QStringLiteral("0 KB/s"), QStringLiteral("--:--"));

        const Json initBody{{"uploadId", requestedId.toStdString()}, {"fileName", fileName.toStdString()},
                            {"fileSize", size}, {"chunkSize", kUploadChunkSize}, {"totalChunks", chunks}};
        QCoro::Task<HttpResult> initCall = retryUploadRequest(clock, [&]() -> QCoro::Task<HttpResult> {
            ensureSession();
            ApiRequest request;
            request.method = "POST";
            request.path = QStringLiteral("/upload/init");
            request.json = initBody;
            request.cancelToken = cancelToken;
            return fetch(std::move(request));
        });
        HttpResult init = co_await std::move(initCall);
        if (!init.isResponse())
            throw HttpClientError(std::move(init.error()));
        // The server has refused the upload, so the record would only repeat the refusal. There is
        // no session id yet, hence nothing to abort.
        if (init.response().status != 200 || init.response().body.is_null()) {
            removeRecord();
            co_return ResultMap::failure(QStringLiteral("Init upload failed"));
        }
        const Json initAnswer = init.response().body;
        // From here on the id in the server's answer is used, not the one that was requested.
        serverId = readText(initAnswer, {"uploadId"});
        if (serverId.isEmpty()) {
            removeRecord();
            co_return ResultMap::failure(l10n::tr(QStringLiteral("Сервер не вернул ID загрузки")));
        }
        ensureSession();
        QSet<qint64> onServer;
        if (const Json *listed = field(initAnswer, "uploadedChunks"); listed && listed->is_array())
            for (const Json &entry : *listed)
                if (entry.is_number())
                    onServer.insert(static_cast<qint64>(entry.get<double>()));
        const QString initStatus = readText(initAnswer, {"status"});
        // In either state the server needs no more chunks. The loop then only adds up their
        // lengths, and the upload goes straight on to complete.
        const bool assembled = initStatus == u"done" || initStatus == u"processing";
        qint64 done = 0;
        UploadSpeed speed(clock);
        const std::shared_ptr<UploadPause> pause = pauseGiven ? pauseGiven : std::make_shared<UploadPause>();
        // The count is for the whole file, including chunks that were skipped. With 100 bytes in
        // all, 40 sent and 20 per second, the fraction is 0.4 and 3 seconds are left. The two
        // guards avoid a division by zero for an empty file and before a speed is known.
        const auto reportBytes = [&](qint64 sent) {
            speed.add(sent);
            const double perSecond = speed.bytesPerSecond();
            const double left = perSecond > 0 ? static_cast<double>(size - sent) / perSecond : 0;
            report(QStringLiteral("uploading"), size > 0 ? static_cast<double>(sent) / static_cast<double>(size) : 0.0,
                   uploadSpeedText(perSecond), uploadEtaText(left));
        };
        // Held open for the upload's length; a file that cannot be read fails
        // here, before any chunk (each is read on a worker).
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("The file to send cannot be read");

        for (qint64 index = 0; index < chunks; ++index) {
            ensureSession();
            const qint64 start = index * kUploadChunkSize;
            // The last chunk may be shorter. For size 20 and chunk size 8, index 2 starts at 16
            // and has min(20, 24) - 16 = 4 bytes.
            const qint64 length = std::min(size, start + kUploadChunkSize) - start;
            if (onServer.contains(index) || assembled) {
                // Chunks the server already has count as done, so a resumed upload shows its
                // progress from there and not from zero.
                done += length;
                continue;
            }
            // Only this chunk is in memory.
            QCoro::Task<QByteArray> reading = readChunkOnWorker(path, start, length);
            const QByteArray bytes = co_await std::move(reading);
            ensureSession();
            QCoro::Task<HttpResult> sent = pause->run(cancelToken, [&](CancelTokenPtr attemptToken) -> QCoro::Task<HttpResult> {
                // A new attempt sends the chunk from its beginning, so the report goes back to the
                // bytes of finished chunks. The speed starts afresh, so that time before this
                // attempt does not weigh on it.
                speed.reset();
                reportBytes(done);
                // The token is captured by value because the outer lambda returns as soon as the
                // task is made, and its parameter ends with it. The other captures are locals of
                // this coroutine, which waits for the task below.
                return retryUploadRequest(clock, [&, attemptToken]() -> QCoro::Task<HttpResult> {
                    ensureSession();
                    ApiRequest request;
                    request.method = "POST";
                    request.path = QStringLiteral("/upload/chunk");
                    request.query = {{QStringLiteral("uploadId"), serverId},
                                     {QStringLiteral("chunkIndex"), QString::number(index)}};
                    // The bytes are not moved, since a retry calls this lambda again and needs
                    // them. QByteArray shares its data, so this makes no second copy of the chunk.
                    request.rawBody = bytes;
                    request.rawBodyFromSendingThread = true;
                    request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/octet-stream")});
                    request.sendTimeout = kChunkTimeout;
                    request.receiveTimeout = kChunkTimeout;
                    request.markers.replayableBody = true;
                    request.cancelToken = attemptToken;
                    request.onSendProgress = [&](qint64 sentNow, qint64) { reportBytes(std::min(size, done + sentNow)); };
                    return fetch(std::move(request));
                });
            });
            HttpResult chunk = co_await std::move(sent);
            // An error goes to the common handling below, which may keep the upload for later. An
            // answer other than 200 is final: the record goes and the server is asked to drop its
            // session.
            if (!chunk.isResponse())
                throw HttpClientError(std::move(chunk.error()));
            if (chunk.response().status != 200) {
                file.close();
                removeRecord();
                // The abort needs the tokens of the session that started the upload, so it is left
                // out once that session has ended.
                if (sessionSame()) {
                    QCoro::Task<> abort = abortUploadSession(serverId);
                    co_await std::move(abort);
                }
                co_return ResultMap::failure(QStringLiteral("Failed to upload chunk ") + QString::number(index));
            }
            done += length;
            reportBytes(done);
        }
        file.close();
        // Changes how a later error is handled: a 409 now means that assembly is still going on,
        // the record is removed on failure, and the server session is no longer aborted.
        completing = true;
        report(QStringLiteral("assembling"), 1.0, QStringLiteral("0 KB/s"), QStringLiteral("0s"));
        QCoro::Task<HttpResult> completeCall = retryUploadRequest(clock, [&]() -> QCoro::Task<HttpResult> {
            ensureSession();
            ApiRequest request;
            request.method = "POST";
            request.path = QStringLiteral("/upload/complete");
            request.json = Json{{"uploadId", serverId.toStdString()}};
            request.receiveTimeout = kUploadReceiveTimeout;
            request.cancelToken = cancelToken;
            return fetch(std::move(request));
        });
        HttpResult complete = co_await std::move(completeCall);
        if (!complete.isResponse())
            throw HttpClientError(std::move(complete.error()));
        if (complete.response().status == 200 && !complete.response().body.is_null()) {
            removeRecord();
            ResultMap result(Json{{"success", true}, {"uploadId", serverId.toStdString()}});
            // The server's fields are laid over the two set above, so a field of the same name in
            // its answer wins.
            if (complete.response().body.is_object())
                for (const auto &[key, value] : complete.response().body.items())
                    result.json()[key] = value;
            co_return result;
        }
        removeRecord();
        if (sessionSame()) {
            QCoro::Task<> abort = abortUploadSession(serverId);
            co_await std::move(abort);
        }
        co_return ResultMap::failure(QStringLiteral("Complete upload failed"));
    } catch (const HttpClientError &e) {
        clientError = e.error();
    } catch (...) {
        otherError = true;
    }
    if (file.isOpen())
        file.close();

    // Errors that are not the client's, such as an unreadable or changed file, cannot be mended by
    // resuming. The upload is dropped, unless completion was already asked for.
    if (otherError || !clientError) {
        removeRecord();
        if (!completing && !serverId.isEmpty() && sessionSame()) {
            QCoro::Task<> abort = abortUploadSession(serverId);
            co_await std::move(abort);
        }
        co_return ResultMap::failure(failedText);
    }

    const HttpError error = *clientError;
    const bool cancelled = error.kind == HttpErrorKind::Cancel;
    const bool retryable = isRetryableRequestError(error);
    // The completion's 409 says the server is still assembling the file; a
    // 409 of the session's start or of a chunk is a refusal like any other.
    const bool conflict = completing && error.status() == 409;
    bool worthKeeping = retryable || conflict;
    // The answer may have been lost though the server did the work, so its status is asked before
    // a failure is reported. The first question goes out at once and the others a second apart; a
    // failed question uses up one of the tries.
    if (!serverId.isEmpty() && !cancelled && worthKeeping && sessionSame()) {
        for (int poll = 0; poll < kUploadStatusPolls; ++poll) {
            if (poll > 0) {
                QCoro::Task<> wait = clock.sleep(std::chrono::seconds(1));
                co_await std::move(wait);
            }
            if (!sessionSame() || (cancelToken && cancelToken->isCancelled())) {
                if (completing)
                    removeRecord();
                // Outside the try block, so this reaches the caller as an exception and not as a
                // ResultMap.
                throw HttpClientError(cancelError());
            }
            QCoro::Task<HttpResult> statusCall = get(QStringLiteral("/upload/status/") + pathSegment(serverId));
            const HttpResult status = co_await std::move(statusCall);
            if (!status.isResponse())
                continue;
            const Json body = status.response().body.is_object() ? status.response().body : Json::object();
            const QString state = readText(body, {"status"});
            // Done counts as success only together with a url. Without one the polling ends at the
            // check for processing below, and the failure is reported.
            if (state == u"done" && !readText(body, {"url"}).isEmpty()) {
                removeRecord();
                ResultMap result(Json{{"success", true}, {"uploadId", serverId.toStdString()}});
                for (const auto &[key, value] : body.items())
                    result.json()[key] = value;
                co_return result;
            }
            // The server has given the file up, so neither the record nor a conflict counts as a
            // reason to try again.
            if (state == u"failed") {
                worthKeeping = false;
                break;
            }
            if (state != u"processing")
                break;
        }
    }
    // A conflict is transient only while the server has not reported failure. The statusCode is
    // null when the error came without a response, as with a lost connection.
    Json failure{{"success", false},
                 {"transient", retryable || (conflict && worthKeeping)},
                 {"cancelled", cancelled},
                 {"statusCode", error.status() ? Json(*error.status()) : Json(nullptr)},
                 {"error", describeRequestError(error, failedText).toStdString()}};
    // A retryable error in the middle of the chunks passes both conditions here: record and server
    // session stay, and the next call sends only the missing chunks. Once completion was asked
    // for, the record goes in any case.
    if (completing || !worthKeeping)
        removeRecord();
    if (!completing && !worthKeeping && !serverId.isEmpty() && sessionSame()) {
        QCoro::Task<> abort = abortUploadSession(serverId);
        co_await std::move(abort);
    }
    co_return ResultMap(std::move(failure));
}

} // namespace velmina
