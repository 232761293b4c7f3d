/*
 * Turns one message, its place among its neighbours and the user's settings into the BubbleFacts
 * value of its row. BubbleFacts::derive fills that value from top to bottom, and later fields read
 * earlier ones, so the order of the assignments is part of the logic: the kind comes first, then
 * text, reactions and forwards, then colours and avatar, then geometry and corners. The helpers
 * before it answer single questions about loosely typed message data, and mostly treat a value
 * that is absent or of the wrong type as not there. A destroyed or deleted message leaves derive
 * early, with its later fields unset.
 */
#include "ui/bubbles/bubble_facts.h"

#include "l10n/tr.h"
#include "models/animated_emoji.h"
#include "models/message.h"
#include "models/search_text.h"
#include "services/link_page_preview.h"
#include "state/previews/call_texts.h"
#include "theme/color_utils.h"
#include "config/media_urls.h"
#include "ui/gifts/gift_views.h"
#include "ui/widgets/one_line_text.h"

#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <algorithm>

namespace velmina {

namespace {

// A longer text is not searched for links at all, so it has no compact link tokens and cannot
// count as a single link. The length is in UTF-16 units, as QString counts.
constexpr qsizetype kCompactLinkTextLimit = 8192;

// A caption is sent with at most 2,000 characters; one the server holds at
// any length is shown up to this bound and "…", at a word's end where one is
// near: laid out whole, a caption of 200,000 characters took the UI thread
// tens of milliseconds at every delivery of its row. Its whole text stays in
// the message: it is copied, and read in a channel's reading mode, whole.
constexpr qsizetype kCaptionShownLimit = 4000;

// Gives the caption unchanged up to the limit, and otherwise a head of it with "…" added. Only the
// caption's blocks are built from this; albumCaption and displayText keep the whole text.
QString shownCaption(const QString &caption)
{
    if (caption.size() <= kCaptionShownLimit)
        return caption;
    // The head may come back shorter than the limit, so the search below starts from its real size
    // and not from 4000.
    qsizetype end = shownHead(caption, kCaptionShownLimit, PairAtCut::Drop).size();
    // Walks back over at most the last 200 characters, indexes 3999 down to 3800, for a space.
    // With one at index 3950 the caption keeps characters 0 to 3949. With none, `end` stays where
    // it was and a long word is cut in its middle.
    for (qsizetype at = end; at > kCaptionShownLimit - 200; --at)
        if (caption.at(at - 1).isSpace()) {
            end = at - 1;
            break;
        }
    return caption.first(end) + QChar(0x2026);
}

// A text value of a kept map as text; anything else reads as the default.
QString textOr(const Json &object, std::string_view key, const QString &fallback = {})
{
    // The type is tested before get, because get<std::string> throws on a number or an object.
    const Json *value = field(object, key);
    return value && value->is_string() ? toQString(value->get<std::string>()) : fallback;
}

bool flagOf(const Json &object, std::string_view key) { return readFlag(object, {key}); }

QString textOf(const std::optional<QString> &value) { return value.value_or(QString()); }

// Tells an audio file sent as a plain "file" from other files by its ending or its data address.
// Any one of the name, the address and the local path is enough, so a file with no useful name is
// still found by its address.
bool isAudioFileMessage(const QString &kind, const Message &m)
{
    if (kind.toLower() != QLatin1String("file"))
        return false;
    static const QStringList kEndings{QStringLiteral(".mp3"), QStringLiteral(".m4a"), QStringLiteral(".aac"),
                                      QStringLiteral(".ogg"), QStringLiteral(".opus"), QStringLiteral(".wav"),
                                      QStringLiteral(".flac"), QStringLiteral(".amr"), QStringLiteral(".weba")};
    for (const std::optional<QString> *name : {&m.fileName, &m.fileUrl, &m.localFilePath}) {
        const QString value = textOf(*name).trimmed().toLower();
        if (value.isEmpty())
            continue;
        if (value.startsWith(QLatin1String("data:audio/")))
            return true;
        // Only the path is compared, so a query does not hide the ending: "song.mp3?v=2" gives the
        // path "song.mp3". A value that is no valid URL, or has no path, is compared whole. The
        // value is already in lower case, as the endings are.
        const QUrl url(value);
        const QString path = url.isValid() && !url.path().isEmpty() ? url.path() : value;
        for (const QString &ending : kEndings)
            if (path.endsWith(ending))
                return true;
    }
    return false;
}

// An entry alone is not enough: a video reaction needs a file address, and an emoji needs at least
// one user or a positive count. An emoji left with an empty user list and a count of 0 therefore
// takes no room in the bubble.
bool hasVisibleReactions(const Message &m)
{
    if (m.videoReactions && m.videoReactions->is_array())
        for (const Json &entry : *m.videoReactions)
            if (entry.is_object() && !readText(entry, {"fileUrl"}).trimmed().isEmpty())
                return true;
    if (m.reactions && m.reactions->is_array())
        for (const Json &entry : *m.reactions) {
            if (!entry.is_object() || readText(entry, {"emoji"}).isEmpty())
                continue;
            if (const Json *users = readArray(entry, {"users"}); users && !users->empty())
                return true;
            if (readInt(entry, {"count", "total"}).value_or(0) > 0)
                return true;
        }
    return false;
}

// Only the two p2p kinds can expire here. The order of the tests matters: a file address that is
// present wins even over the message's own expired flag.
bool isExpiredP2pMedia(const QString &kind, const Message &m)
{
    if (kind != QLatin1String("p2p_audio") && kind != QLatin1String("p2p_video"))
        return false;
    if (!textOf(m.fileUrl).trimmed().isEmpty())
        return false;
    if (m.expired)
        return true;
    QStringList parts;
    // The words may stand in any of these four fields, so they are joined with spaces and searched
    // once.
    for (const std::optional<QString> *text : {&m.content, &m.status, &m.statusMessage, &m.fileStatus})
        parts << textOf(*text);
    const QString joined = parts.join(QLatin1Char(' ')).toLower();
    // The service text's words, matched, not shown.
    return joined.contains(QLatin1String("expired")) || joined.contains(QStringLiteral("ист"))
        || joined.contains(QStringLiteral("удал"));
}

// Every block a plain paragraph (or a blank between paragraphs).
bool onlyParagraphs(const QList<MessageMarkupBlock> &blocks)
{
    // An empty list passes too, so a caller that needs some text has to test for that itself, as
    // inlineMetaAllowed does.
    for (const MessageMarkupBlock &block : blocks)
        if (block.kind != MessageMarkupBlockKind::paragraph)
            return false;
    return true;
}

// With a message the presentation comes from MessageTextPresentation::of; without one it is parsed
// here. The result is shared and const, so callers copy the blocks they keep.
std::shared_ptr<const MessageTextPresentation> presentationOf(const Message *record, const QString &text)
{
    if (record)
        return MessageTextPresentation::of(*record, text);
    auto made = std::make_shared<MessageTextPresentation>();
    made->content = AiMessageParser::parse(text);
    // The blocks are parsed from the text the assistant parser leaves, not from the raw one, so
    // the parts it took out do not show up again as paragraphs.
    made->blocks = MessageMarkup::parseBlocks(made->content.text);
    return made;
}

} // namespace

// One's own post in a channel stands on the leading side like the others. An absent chat type
// counts as not a channel.
bool isTrailingBubble(bool isMine, const std::optional<QString> &chatType)
{
    return isMine && chatType.value_or(QString()) != QLatin1String("channel");
}

QColor ensureContrastOn(const QColor &color, const QColor &background) { return ensureContrast(color, {background}); }

// Gives the theme's colours as one bubble needs them. The fills are settled before the text
// colours that must be readable on them, so a new fill has to be put in ahead of its contrast
// step.
VelminaColors adjustBubbleColors(const VelminaColors &theme, bool isChannelCard, bool isMine,
                                 const MessageBubbleStyle &style)
{
    VelminaColors colors = theme;
    if (isChannelCard) {
        const QColor raised = theme.raised();
        // A card has the same raised fill whoever wrote it, so the outgoing text takes the main
        // text colour, and the secondary one is matched to that fill. The return after this keeps
        // the outline style from changing a card.
        colors = colors.copyWith({.msgIn = raised, .msgOut = raised, .textMsgOut = theme.textMain,
                                  .textSec = ensureContrastOn(theme.textSec, raised)});
        return colors;
    }
    if (!isMine)
        colors = colors.copyWith({.textMain = theme.incomingText(), .textSec = ensureContrastOn(theme.textSec, theme.msgIn)});
    // Runs after the incoming colours are set, since it reads textMain from `colors` and not from
    // the theme. Both fills are made over the chat's background, and each text colour is then
    // matched to its own new fill.
    if (style.id == MessageBubbleStyle::Id::outline) {
        const QColor out = style.fillFor(colors.msgOut, theme.bgBody);
        const QColor in = style.fillFor(colors.msgIn, theme.bgBody);
        colors = colors.copyWith({.msgIn = in, .msgOut = out, .textMain = ensureContrastOn(colors.textMain, in),
                                  .textMsgOut = ensureContrastOn(colors.textMsgOut, out)});
    }
    return colors;
}

// Cuts a leading quote only when the replied message really contains it. With the replied text "Oh
// hi there", the text "> hi there\nYes" becomes "Yes"; a ">" line the writer typed about something
// else stays.
QString withoutReplyQuote(const QString &text, const QString &repliedText)
{
    // The quote block: the leading lines that begin with ">".
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype quoted = 0;
    QStringList fragment;
    while (quoted < lines.size() && lines[quoted].trimmed().startsWith(QLatin1Char('>'))) {
        // Takes off one ">" per line, so a nested ">> a" leaves "> a" in the fragment.
        fragment << lines[quoted].trimmed().mid(1).trimmed();
        ++quoted;
    }
    if (quoted == 0)
        return text;
    // Both sides are normalized and have their white space collapsed, so differing line breaks or
    // markup do not stop the match.
    const QString piece = MessageMarkup::normalizeText(fragment.join(QLatin1Char('\n'))).simplified();
    const QString source = MessageMarkup::normalizeText(repliedText).simplified();
    // The empty test is needed because every text contains an empty piece, and bare ">" lines
    // would otherwise be cut.
    if (piece.isEmpty() || !source.contains(piece))
        return text;
    return lines.mid(quoted).join(QLatin1Char('\n')).trimmed();
}

// Where the bubble's picture loads from. A path or file address on this
// machine, or a share, is followed only for a record this client made (its
// own staged copy); outside text gets the service's web media or nothing.
BubbleFacts BubbleFacts::derive(const BubbleInputs &in, const BubbleEnvironment &env)
{
    // An empty message stands in for a null one, so the code below reads `m` without testing. It
    // is static, which keeps the reference valid.
    static const Message kNoMessage{};
    const Message &m = in.message ? *in.message : kNoMessage;
    const QString chatType = in.chatType.value_or(QString());
    BubbleFacts f;

    f.isPrivateChat = env.chat && readText(*env.chat, {"type"}) == QLatin1String("private");
    f.isAlbum = in.album.size() > 1;
    if (f.isAlbum) {
        // The first item with a caption that is not blank gives the album its caption; null items
        // are passed over.
        for (const MessagePtr &item : in.album) {
            const QString caption = item ? textOf(item->content).trimmed() : QString();
            if (!caption.isEmpty()) {
                f.albumCaption = caption;
                break;
            }
        }
    }
    f.messageId = m.id;
    // An own message is an echo while it has no id or still a "temp_" one.
    f.isPendingEcho = in.isMine && (f.messageId.isEmpty() || f.messageId.startsWith(QLatin1String("temp_")));
    f.isFailed = m.deliveryState == LocalDeliveryState::failed
              || (in.uploadEntry && in.uploadEntry->is_object()
                  && textOr(*in.uploadEntry, "status") == QLatin1String("failed"));
    f.kind = m.type;
    f.isAudioLike = f.kind == QLatin1String("p2p_audio") || f.kind == QLatin1String("voice")
                 || f.kind == QLatin1String("audio");
    f.isAudioFile = isAudioFileMessage(f.kind, m);
    f.mediaSource = messageMediaSource(m);
    // An upload entry counts whatever its status, so a failed upload has both isFailed and
    // isUploading set.
    f.isUploading = m.isLocalUploading || in.uploadEntry != nullptr;
    // To the nearest millisecond, in UTC or local time as it was given.
    if (in.message) {
        // Adding 500 microseconds before the cut to milliseconds does the rounding: 1,499,600
        // becomes 1,500,100 and so 1500 ms, not 1499.
        const qint64 createdMs = DateTimeUs::fromMicros(m.createdAt.micros + 500).millis();
        f.createdAt = m.createdAt.utc ? QDateTime::fromMSecsSinceEpoch(createdMs, QTimeZone::utc())
                                      : QDateTime::fromMSecsSinceEpoch(createdMs);
    }
    f.isSticker = f.kind == QLatin1String("sticker");
    f.isFileCard = f.kind == QLatin1String("file") && !f.isSticker && !f.isAudioFile;
    f.isSystemLike = f.kind == QLatin1String("system") || f.kind == QLatin1String("call_log");

    f.displayText = textOf(m.content);
    if (f.kind == QLatin1String("text") && m.replyTo && m.replyTo->is_object())
        f.displayText = withoutReplyQuote(f.displayText, textOr(*m.replyTo, "content"));
    // The cheap tests on length and "http" come first, so most work of splitting a text into
    // tokens is spent only where a link is possible.
    if (f.kind == QLatin1String("text") && !in.selectionMode && f.displayText.size() <= kCompactLinkTextLimit
        && f.displayText.contains(QLatin1String("http")) && env.compactLinks) {
        for (const MessageInlineToken &token : MessageMarkup::tokenizeInline(f.displayText))
            if (token.kind == MessageInlineKind::link)
                f.compactLinkTokens << token;
    }
    if (m.systemMeta && m.systemMeta->is_object())
        f.systemAction = textOr(*m.systemMeta, "action");
    f.hasGiftCard = f.kind == QLatin1String("text") && !m.forwardedFrom && GiftCard::fromSystemMeta(m.systemMeta);
    f.isBroadcastLifecycle = f.systemAction == QLatin1String("sys_broadcast_started")
                          || f.systemAction == QLatin1String("sys_broadcast_ended");
    f.isGroupCallLifecycle = f.systemAction == QLatin1String("sys_group_call_started")
                          || f.systemAction == QLatin1String("sys_group_call_invite")
                          || f.systemAction == QLatin1String("sys_group_call_ended");
    f.viewOnceSeconds = m.viewDuration;
    f.isViewOnceImage = f.kind == QLatin1String("image") && f.viewOnceSeconds.value_or(0) > 0;
    const QString trimmedText = f.displayText.trimmed();
    // For anything but an album this is true of any text that is not blank, a plain text message
    // included, so users of hasCaption also look at the kind.
    f.hasCaption = f.isAlbum ? !f.albumCaption.isEmpty() : !trimmedText.isEmpty();
    const bool hasSource = !f.mediaSource.isEmpty();
    f.isBareMedia = (f.isAlbum && !f.hasCaption)
                 || (f.kind == QLatin1String("image") && hasSource && !f.isViewOnceImage && !f.hasCaption)
                 || (f.kind == QLatin1String("video") && hasSource && !f.hasCaption);
    f.hasReactions = hasVisibleReactions(m);
    f.reactionPlacement = env.reactionPlacement;
    // The time lies over the picture only when no reactions have to share the bubble with it:
    // either there are none or they are placed outside.
    f.overlaysMetadata = (f.isBareMedia || (f.isSticker && hasSource))
                      && (f.reactionPlacement == ReactionPlacement::outside || !f.hasReactions);
    const bool canQuote = !f.isSystemLike && !(f.kind == QLatin1String("image") && hasSource);
    // An upload normally gives up the content's width, but p2p video and audio keep it. System
    // rows and images with a source never have it.
    f.fitsContentWidth = (!f.isUploading || f.kind == QLatin1String("p2p_video") || f.isAudioLike) && canQuote;
    f.isReadByPeer = in.isMine && messageReadByPeer(m, env.currentUserId);
    f.isChannelPost = chatType == QLatin1String("channel") && f.kind != QLatin1String("system");
    // Stickers are decided first, so one that is uploading does not turn into a media layout. An
    // upload that is not audio counts as media even before it has a source.
    if (f.isSticker)
        f.isMediaLayout = false;
    else if (f.isAlbum || (f.isUploading && !f.isAudioLike))
        f.isMediaLayout = true;
    else
        f.isMediaLayout = ((f.kind == QLatin1String("image") || f.kind == QLatin1String("video")
                            || f.kind == QLatin1String("file") || f.kind == QLatin1String("p2p_video"))
                           && hasSource)
                       || f.kind == QLatin1String("location");

    f.isGroupEventCard = (chatType == QLatin1String("group") || chatType == QLatin1String("private"))
                      && f.kind == QLatin1String("system")
                      && (isGroupSystemEvent(f.displayText) || isPinSystemMessage(m));
    // Extreme shapes are held within 0.4 to 2.6: 4000 by 1000 gives 4 and becomes 2.6, 500 by 2000
    // gives 0.25 and becomes 0.4. The sizes are tested above zero first, which also rules out a
    // division by zero.
    if (m.mediaWidth && m.mediaHeight && *m.mediaWidth > 0 && *m.mediaHeight > 0)
        f.mediaAspectRatio = std::clamp(double(*m.mediaWidth) / double(*m.mediaHeight), 0.4, 2.6);

    const QString photo = l10n::tr(QStringLiteral("📷 Фото"));
    if (f.isAlbum)
        f.previewText = f.albumCaption.isEmpty() ? photo : f.albumCaption;
    else if (f.kind == QLatin1String("image"))
        f.previewText = trimmedText.isEmpty() ? photo : f.displayText;
    else
        f.previewText = f.displayText.isEmpty() ? in.listPreview : f.displayText;

    const QString forwardedContent = textOf(m.forwardedContent);
    f.isForwarded = !textOf(m.forwardedFrom).isEmpty() || !forwardedContent.isEmpty();
    // Not pure only when both texts are there and differ. An own "Look" over a forwarded "News" is
    // not pure; an empty own text, or one equal to the forwarded text, is.
    f.isPureForward = f.isForwarded
                   && !(!trimmedText.isEmpty() && !forwardedContent.trimmed().isEmpty()
                        && trimmedText != forwardedContent.trimmed());
    // A forward without a text of its own reads as the forwarded text (the
    // forward strip, which will carry it, is not drawn yet).
    if (f.isPureForward && f.kind == QLatin1String("text") && trimmedText.isEmpty() && !forwardedContent.trimmed().isEmpty())
        f.previewText = forwardedContent;
    const std::optional<Json> &reply = m.replyTo;
    // An empty object is not a reply. A value that is not an object counts when it has a text
    // form.
    f.hasReply = reply && !reply->is_null()
              && ((reply->is_object() && !reply->empty()) || (!reply->is_object() && !textForm(*reply).isEmpty()));
    // A text that is one animated emoji plays big, unless it carries a
    // forward or a reply, whose strip or quote would stand over nothing.
    f.isAnimatedEmoji = f.kind == QLatin1String("text") && !f.isForwarded && !f.hasReply && !m.destroyed
                     && animatedEmojiKeyFor(trimmedText).has_value();
    if (f.isAnimatedEmoji) {
        f.animatedEmoji = trimmedText;
        // Its time rides under the emoji, as under a sticker.
        f.overlaysMetadata = f.reactionPlacement == ReactionPlacement::outside || !f.hasReactions;
    }
    f.isHeadedText = f.kind == QLatin1String("text") && (f.isForwarded || f.hasReply) && !f.isMediaLayout;
    f.viewCount = m.views.value_or(0);
    // Keeps the first three entries that are objects; the others are skipped without using up a
    // place.
    if (m.readPreviewUsers && m.readPreviewUsers->is_array())
        for (const Json &user : *m.readPreviewUsers)
            if (user.is_object() && f.viewerPreview.size() < 3)
                f.viewerPreview.push_back(user);
    f.showViewerAvatars = chatType == QLatin1String("group") && f.kind != QLatin1String("system")
                       && !f.viewerPreview.empty();
    f.animationsOn = env.animationsOn;
    f.fontSize = env.fontSize > 0 ? env.fontSize : 16;
    if (f.kind == QLatin1String("text")) {
        // Parses previewText and not displayText, so this has to come after a pure forward has put
        // its forwarded text there.
        f.textPresentation = presentationOf(in.message.get(), f.previewText);
        f.textBlocks = f.textPresentation->blocks;
    }
    if (m.replyMarkup && m.replyMarkup->is_object())
        if (const Json *rows = readArray(*m.replyMarkup, {"inlineKeyboard"}))
            f.inlineKeyboardRows.assign(rows->begin(), rows->end());
    f.isStickerPackLink = stickerPackCodeFromLink(f.previewText).has_value();
    const bool timed = m.viewDuration || m.selfDestructDuration || m.expiresAt;
    // One link makes a message a single link only if it parses as a web address and the message is
    // neither forwarded, timed nor destroyed. Sticker pack links are ruled out first, as they have
    // their own flag.
    f.isSingleLink = !f.isStickerPackLink && f.compactLinkTokens.size() == 1 && !f.isForwarded && !f.isPureForward
                  && !timed && !m.destroyed
                  && LinkPagePreview::parseWebUrl(f.compactLinkTokens.front().target.value_or(QString())).has_value();
    f.reactionsInside = f.hasReactions && f.reactionPlacement != ReactionPlacement::outside;

    // Says whether the time may share the text's last line. Lists, code and other blocks rule it
    // out, as do reactions inside the bubble. It reads `f` by reference, so reactionsInside has to
    // be set before the first call.
    const auto inlineMetaAllowed = [&](const QList<MessageMarkupBlock> &blocks, bool hasText) {
        return hasText && !blocks.isEmpty() && onlyParagraphs(blocks) && !in.textSelecting && !f.reactionsInside
            && !in.opensComments;
    };
    if (f.kind == QLatin1String("text") && f.textPresentation) {
        const AiParsedContent &content = f.textPresentation->content;
        // Reasoning, actions or changed files make the bubble more than its text, so the time
        // cannot sit in that text.
        const bool assistantParts = !content.reasoning.isEmpty() || !content.actions.isEmpty()
                                 || content.filesChanged.has_value();
        f.textInlineMeta = !assistantParts && inlineMetaAllowed(f.textBlocks, !content.text.isEmpty())
                        && !f.isSingleLink && !f.isStickerPackLink && !f.isAnimatedEmoji && !f.isPureForward;
    }
    if ((f.isAlbum || f.kind == QLatin1String("image") || f.kind == QLatin1String("video")) && f.hasCaption) {
        const QString caption = shownCaption(f.isAlbum ? f.albumCaption : trimmedText);
        auto presentation = presentationOf(in.message.get(), caption);
        f.captionBlocks = presentation->blocks;
        f.captionInlineMeta = presentation->content.reasoning.isEmpty() && presentation->content.actions.isEmpty()
                           && !presentation->content.filesChanged && inlineMetaAllowed(f.captionBlocks, true);
    }

    static const User kNoSender{};
    const User &sender = m.sender ? *m.sender : kNoSender;
    // Points into the sender's own record and is used only within this call; what is needed later
    // is copied into `f`.
    const Json *business = sender.businessProfile && sender.businessProfile->is_object() ? &*sender.businessProfile : nullptr;
    f.senderId = sender.id;
    f.hasBusinessProfile = business && sender.accountType == QLatin1String("business") && flagOf(*business, "enabled");
    f.isVerified = sender.isVerified;
    f.isTester = sender.isTester;
    f.isTrailing = isTrailingBubble(in.isMine, in.chatType);
    // Reads the audio, file and animated emoji flags, so it must follow them. A channel message
    // that fails here, other than a system one, becomes isChannelMessage below and gets an avatar
    // column instead.
    f.isChannelCard = chatType == QLatin1String("channel") && !in.widthFactor && !f.isSystemLike && !f.isSticker
                   && !f.isAudioLike && !f.isAudioFile && !f.isAnimatedEmoji && f.kind != QLatin1String("p2p_video")
                   && f.kind != QLatin1String("video_note") && !f.isFileCard;
    // Only the address is kept, so the style that fromId gives must outlive these facts.
    f.style = &MessageBubbleStyle::fromId(env.bubbleStyle);
    f.colors = adjustBubbleColors(env.colors, f.isChannelCard, in.isMine, *f.style);
    f.isChannelMessage = chatType == QLatin1String("channel") && !f.isSystemLike && !f.isChannelCard;
    // Every answer in the assistant's chat stands beside the assistant's
    // own picture, the chat's.
    const bool assistantAnswer = in.isAssistantChat && !in.isMine && !f.isSystemLike;
    f.hasAvatarColumn = f.isChannelMessage || assistantAnswer
                     || (!in.isMine && !f.isSystemLike && chatType == QLatin1String("group"));
    // In a run from one sender the picture stands at the first message in a channel and at the
    // last one elsewhere. The assistant's answers show it each time.
    f.showAvatar = assistantAnswer || (f.isChannelMessage ? !in.sameSenderDayWithPrevious : !in.sameSenderDayWithNext);
    if (f.isChannelMessage || assistantAnswer)
        f.avatarName = !env.chatTitle.isEmpty() ? env.chatTitle : in.senderName;
    else
        f.avatarName = !in.senderName.isEmpty() ? in.senderName : l10n::tr(QStringLiteral("Участник"));
    if (f.isChannelMessage || assistantAnswer) {
        f.avatarUrl = env.chatAvatarUrl;
    } else if (in.senderAvatarUrl && !in.senderAvatarUrl->trimmed().isEmpty()) {
        f.avatarUrl = in.senderAvatarUrl;
    } else {
        // The business logo goes before the sender's own picture. When both are blank the address
        // stays unset.
        const QString logo = business ? textOr(*business, "logo").trimmed() : QString();
        const QString own = textOf(sender.avatar).trimmed();
        if (!logo.isEmpty() || !own.isEmpty())
            f.avatarUrl = !logo.isEmpty() ? logo : own;
    }
    // An empty address becomes none, so readers have a single state to test for no picture.
    if (f.avatarUrl && f.avatarUrl->isEmpty())
        f.avatarUrl.reset();
    f.isExpiredP2p = isExpiredP2pMedia(f.kind, m);
    f.isLiveNote = (f.kind == QLatin1String("p2p_video") || f.kind == QLatin1String("video_note")) && !f.isExpiredP2p;

    // The fields below this return keep their defaults, among them the geometry, corners, file
    // name and bubble colour, so drawsNothing has to be looked at before they are used.
    if (m.destroyed || m.deletedForEveryone) {
        f.drawsNothing = true;
        return f;
    }

    // The bubble reads the message as it came: its call keys tell a call
    // whatever its type and words.
    Json asSent = Json::object();
    if (m.callLog)
        asSent["callLog"] = *m.callLog;
    if (m.callSessionId)
        asSent["callSessionId"] = toStd(*m.callSessionId);
    f.looksLikeCall = looksLikeCallMessage(f.displayText, asSent, f.kind,
                                           f.displayText.isEmpty() ? in.listPreview : f.displayText);
    const Json *entry = in.uploadEntry && in.uploadEntry->is_object() ? in.uploadEntry.get() : nullptr;
    // Any status but "done" is pending, "failed" included. An entry with no status field is not.
    f.isP2pVideoPending = f.kind == QLatin1String("p2p_video") && entry && field(*entry, "status")
                       && textOr(*entry, "status") != QLatin1String("done");
    f.fileName = textOf(m.fileName);
    if (f.fileName.isEmpty())
        f.fileName = l10n::tr(QStringLiteral("Файл"));
    // The message's own upload goes before the entry. Its progress is used as it is, while the
    // entry's is a fraction: 0.42 becomes 42.
    if (m.isLocalUploading) {
        f.showsUploadProgress = true;
        f.uploadPercent = m.uploadProgress.value_or(0);
    } else if (f.kind == QLatin1String("file") && entry) {
        f.showsUploadProgress = true;
        f.uploadPercent = readNumber(*entry, {"progress"}).value_or(0) * 100;
        f.fileSize = readInt(*entry, {"sizeBytes", "size"});
    }
    // A received file or video tells its size in the message's "size".
    if (!f.fileSize && m.size && *m.size > 0)
        f.fileSize = m.size;
    f.mediaActionsEnabled = in.mediaActionsEnabled && !f.isSystemLike;
    f.isEdited = m.isEdited;
    f.isDark = env.isDark;
    // Only the first message of a run names its sender, and only in groups and channels.
    f.showSenderName = !f.isSystemLike && !in.isMine && !in.senderName.isEmpty() && !in.sameSenderDayWithPrevious
                    && (chatType == QLatin1String("group") || chatType == QLatin1String("channel"));

    // Geometry and corners.
    f.geometry = MessageLayoutGeometry::forMessage(
        {.isAssistantChat = in.isAssistantChat,
         .isText = f.kind == QLatin1String("text"),
         .zero = f.isSticker || f.isAnimatedEmoji || f.isSystemLike || f.isLiveNote,
         .isFileCard = f.isFileCard,
         .isMediaLayout = f.isMediaLayout,
         .hasCaption = f.hasCaption,
         .overlaysMetadata = f.overlaysMetadata,
         .isHeadedText = f.isHeadedText,
         .isAudioLike = f.isAudioLike});
    f.headerTight = f.isHeadedText || f.isMediaLayout;
    const MessageBubbleStyle &style = *f.style;
    // The order of these branches decides the corners: a channel card goes before the assistant's
    // style, and that before the grouping with neighbours. Stickers reach only the last one.
    if (f.isChannelCard) {
        f.cornerRadius = BubbleCorners::uniform(18);
    } else if (in.isAssistantChat && !f.isSticker && style.position() >= 1 && style.position() <= 3) {
        f.cornerRadius = BubbleCorners::uniform(style.id == MessageBubbleStyle::Id::compact ? 14 : 25);
    } else if (!f.isSticker) {
        f.cornerRadius = style.radiusFor(f.isTrailing, in.groupedWithPrevious, in.groupedWithNext);
    } else {
        f.cornerRadius = BubbleCorners::uniform(style.uniformRadius);
    }
    f.bubbleColor = in.isMine ? f.colors.msgOut : f.colors.msgIn;
    f.bubbleBorder = style.borderFor(in.isMine ? f.colors.accent : f.colors.border);
    f.mediaInset = (f.isAlbum || f.kind == QLatin1String("image") || f.kind == QLatin1String("video")) ? 3 : 0;
    // Worked out from the outer corners and the inset, so it has to follow both.
    f.mediaRadius = mediaInnerRadius(f.cornerRadius, f.mediaInset, f.hasCaption);
    // In a group of bubbles only the last one, with nothing grouped after it, has a tail.
    f.hasTail = style.id == MessageBubbleStyle::Id::tailed && !in.groupedWithNext && !f.isSticker && !f.isChannelCard
             && !f.isSystemLike;
    // The cap lies on the first bubble of a group. Its seed comes from the message id, and its
    // radius from the corner it covers, so the corners must be settled by now.
    if (env.snowCaps && !in.groupedWithPrevious && !f.isSticker && !f.isSystemLike && !f.isAnimatedEmoji
        && !f.isChannelCard && !f.isLiveNote) {
        // The corner the cap lies on: the left one, or the right when mirrored.
        f.snowCap = WinterBubbleCap{.seed = WinterBubbleCap::seedOf(f.messageId),
                                    .dark = f.isDark,
                                    .mirror = f.isTrailing,
                                    .radius = f.isTrailing ? f.cornerRadius.topRight : f.cornerRadius.topLeft};
    }
    return f;
}

} // namespace velmina
