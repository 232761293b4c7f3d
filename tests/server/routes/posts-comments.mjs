// The posts service's discussion and notices under /api/posts, beside
// routes/posts.mjs (whose records and readers' views it shares through
// deps.postsKit). Registered before it, so that its fixed paths
// (/resolve, /comments, /notifications, /moderation, /follows) are never
// taken for a post id.
//
// GET /resolve/:slug is a post by its slug or, since a post without a slug
// is linked by its id, a 24-hex id; GET /:id and /resolve answer 404 for a
// post the reader hid. Comments page 20 at a time, oldest first, with
// "cursor" = "nextCursor"; a new comment repeating a "clientId" of its
// author answers with the first one; edits and deletions name the
// comment's "revision" as "expectedRevision" (409 when stale); a deleted
// comment keeps its place, its text replaced. A new comment on someone
// else's post is a notice to the post's author, with "posts_notification"
// to them. Notices page 24 at a time ("limit"), newest first, filtered by
// "type", older than "before" (a cursor with "+" and "&" in it, so that a
// client that does not encode it loses it). GET /follows holds the
// reader's follow records: the requests addressed to them (answered with
// POST /follows/:id/respond of routes/posts.mjs) and a settled one.
// Seeds on every server: comments on Boris's media post (a photo, answers,
// an answer whose comment is gone, a deleted one, one of Anna's); Anna's
// notices of every kind, two moderation decisions (one appealed).
// POST /__test/posts/comments {"postId", "comments": [{"userId", "text",
// "parentId"?, "media"?}], "atStart"?} adds comments (before the others with
// "atStart"); POST /__test/posts/notices {"userId", "notices": [...]} adds
// notices, newest first, with "posts_notification" to the reader. GET
// /notifications/summary {unreadCount} counts the reader's unread notices.

import { randomBytes } from 'node:crypto';
import { failure } from '../lib/app.mjs';
import { emitTo } from '../lib/posting.mjs';
import { SAMPLE_IDS } from '../lib/store.mjs';
import { WORST, worstNotices } from '../lib/worst.mjs';

const COMMENTS_PAGE = 20;
const NOTICE_KINDS = new Set(['like', 'comment', 'reply', 'follow', 'follow-accepted', 'moderation']);
const HEX_ID = /^[0-9a-f]{24}$/i;
const BORIS_MEDIA_POST = '6650a1f0c0ffee00000000f3';
const MINUTE = 60 * 1000;

const newId = () => randomBytes(12).toString('hex');

export default function postsCommentRoutes(app, deps) {
  const { store } = deps;
  const kit = () => deps.postsKit;
  const userName = (id) => store.user(id)?.username ?? 'Пользователь';
  const person = (id) => ({ id, name: userName(id) });
  const at = (minutesAgo) => new Date(store.now() - minutesAgo * MINUTE).toISOString();

  // The discussion's records, kept on the posts state so that they go with it.
  const discussion = () => {
    const state = kit().posts();
    if (!state.discussion) state.discussion = seed(state);
    return state.discussion;
  };
  const seed = (state) => {
    const made = { comments: new Map(), notices: new Map(), decisions: new Map(), settledFollows: new Map() };
    const media = [...state.posts.get(BORIS_MEDIA_POST)?.media ?? []];
    const photo = media.find((m) => m.kind === 'photo');
    const add = (userId, fields) => addComment(made, BORIS_MEDIA_POST, userId, { createdAt: at(90), ...fields });
    const first = add(SAMPLE_IDS.dmitry, { text: 'Отличные **фото**!', media: photo ? [photo] : [], createdAt: at(120) });
    add(SAMPLE_IDS.boris, { text: 'Спасибо, @dmitry', parentId: first.id, createdAt: at(110) });
    add(SAMPLE_IDS.anna, { text: 'А где это снято?', createdAt: at(100) });
    add(SAMPLE_IDS.emma, { text: 'Комментарий удалён', deleted: true, createdAt: at(95) });
    add(SAMPLE_IDS.boris, { text: 'Отвечаю на удалённый', parentId: newId(), createdAt: at(80) });

    const anna = SAMPLE_IDS.anna;
    const notice = (fields) => ({ _id: newId(), createdAt: at(30), readAt: null, ...fields });
    made.notices.set(anna, [
      notice({ type: 'like', actorInfo: person(SAMPLE_IDS.boris), text: 'Борис оценил вашу публикацию', post: '6650a1f0c0ffee00000000f1', createdAt: at(5) }),
      notice({ type: 'comment', actorInfo: person(SAMPLE_IDS.dmitry), text: 'Дмитрий прокомментировал вашу публикацию',
        preview: '**Классно**   написано', post: BORIS_MEDIA_POST, comment: first.id, createdAt: at(20) }),
      notice({ type: 'reply', actorInfo: person(SAMPLE_IDS.boris), text: 'Борис ответил на ваш комментарий', post: BORIS_MEDIA_POST, createdAt: at(60 * 26), readAt: at(60 * 25) }),
      notice({ type: 'follow', actorInfo: person(SAMPLE_IDS.emma), text: 'Эмма хочет подписаться на вас', followRequest: { id: 'request-emma' }, createdAt: at(60 * 27) }),
      notice({ type: 'follow-accepted', actorInfo: person(SAMPLE_IDS.dmitry), text: 'Дмитрий принял ваш запрос', createdAt: at(60 * 28), readAt: at(60 * 28) }),
      notice({ type: 'moderation', text: 'Ваш комментарий скрыт модератором', decision: { id: 'decision-open' }, createdAt: at(60 * 50) }),
    ]);
    if (store.worst) made.notices.set(WORST.userId, worstNotices(person(WORST.authorId)));
    made.decisions.set(anna, [
      { _id: 'decision-open', reason: 'Комментарий нарушает правила', createdAt: at(60 * 50) },
      { _id: 'decision-appealed', text: 'Публикация скрыта из рекомендаций', createdAt: at(60 * 70), appeal: { status: 'pending', text: 'Это не реклама' } },
    ]);
    made.settledFollows.set(anna, [
      { _id: 'follow-settled', author: anna, follower: SAMPLE_IDS.boris, status: 'accepted', createdAt: at(60 * 100) },
      { _id: 'follow-outgoing', author: SAMPLE_IDS.dmitry, follower: anna, status: 'pending', createdAt: at(60 * 90) },
    ]);
    return made;
  };
  const listOf = (made, postId) => {
    if (!made.comments.has(postId)) made.comments.set(postId, []);
    return made.comments.get(postId);
  };
  const addComment = (made, postId, userId, fields, atStart = false) => {
    const comment = { likesCount: 0, revision: 1, media: [], deleted: false, reactions: new Map(), ...fields,
      id: newId(), postId, authorId: userId };
    const list = listOf(made, postId);
    if (atStart) list.unshift(comment); else list.push(comment);
    return comment;
  };
  const findComment = (id) => {
    for (const list of discussion().comments.values()) {
      const found = list.find((c) => c.id === String(id));
      if (found) return found;
    }
    throw failure(404, 'Комментарий не найден');
  };
  const viewOf = (comment, userId) => {
    const { reactions, authorId, ...rest } = comment;
    const view = { ...rest, author: person(authorId), owned: authorId === userId, reaction: reactions.get(userId) ?? 0 };
    if (comment.parentId) {
      const list = listOf(discussion(), comment.postId);
      const parent = list.find((c) => c.id === comment.parentId);
      if (parent) view.parentInfo = { author: person(parent.authorId), text: parent.text };
    }
    return view;
  };
  // A post the reader may open: 404 once hidden.
  const visiblePost = (post, userId) => {
    const hidden = kit().posts().hidden.get(userId);
    if (hidden && (hidden.has(post.id) || hidden.has(`author:${post.author.id}`))) throw failure(404, 'Публикация не найдена');
    return { post: kit().viewOf(post, userId) };
  };
  const noticesOf = (userId) => {
    const all = discussion().notices;
    if (!all.has(userId)) all.set(userId, []);
    return all.get(userId);
  };
  const notify = (userId, fields) => {
    const item = { _id: newId(), createdAt: new Date(store.now()).toISOString(), readAt: null, ...fields };
    noticesOf(userId).unshift(item);
    emitTo(deps, [userId], 'posts_notification', { id: item._id, unreadCount: noticesOf(userId).filter((n) => !n.readAt).length });
  };
  const mediaOf = (ids, userId) => {
    if (!Array.isArray(ids) || ids.length > 3 || !ids.every((id) => typeof id === 'string')) throw failure(400, 'media: до трёх вложений');
    return ids.map((id) => {
      const media = kit().posts().media.get(id);
      if (!media || (media.owner !== userId && media.owner !== '*')) throw failure(400, 'Вложение не найдено');
      return { id, kind: media.kind, name: media.name, bytes: media.bytes.length };
    });
  };
  const current = (comment, body) => {
    if (body?.expectedRevision !== comment.revision) throw failure(409, 'Комментарий изменился. Обновите страницу.');
  };

  app.get('/api/posts/resolve/:slug', ({ headers, params, user }) => {
    kit().header(headers);
    const slug = String(params.slug);
    const post = [...kit().posts().posts.values()].find((p) => p.slug === slug)
      ?? (HEX_ID.test(slug) ? kit().posts().posts.get(slug) : undefined);
    if (!post) throw failure(404, 'Публикация не найдена');
    return visiblePost(post, user.id);
  }, { auth: true });

  app.get('/api/posts/comments/:id', ({ headers, params, user }) => {
    kit().header(headers);
    return { comment: viewOf(findComment(params.id), user.id) };
  }, { auth: true });

  app.patch('/api/posts/comments/:id', ({ headers, params, body, user }) => {
    kit().header(headers);
    kit().write(user);
    const comment = findComment(params.id);
    if (comment.authorId !== user.id) throw failure(403, 'Изменить может только автор');
    current(comment, body);
    if (typeof body.text !== 'string' || body.text.length > 3000) throw failure(400, 'text: до 3000 символов');
    comment.text = body.text;
    comment.media = mediaOf(body.media ?? [], user.id);
    comment.revision += 1;
    comment.editedAt = new Date(store.now()).toISOString();
    return { comment: viewOf(comment, user.id) };
  }, { auth: true });

  app.delete('/api/posts/comments/:id', ({ headers, params, body, user }) => {
    kit().header(headers);
    kit().write(user);
    const comment = findComment(params.id);
    const post = kit().postOf(comment.postId);
    if (comment.authorId !== user.id && post.author.id !== user.id) throw failure(403, 'Удалить может автор комментария или публикации');
    current(comment, body);
    Object.assign(comment, { deleted: true, text: 'Комментарий удалён', media: [], revision: comment.revision + 1 });
    return { ok: true };
  }, { auth: true });

  app.put('/api/posts/comments/:id/reaction', ({ headers, params, body, user }) => {
    kit().header(headers);
    kit().write(user);
    const comment = findComment(params.id);
    if (comment.deleted) throw failure(409, 'Комментарий удалён');
    if (body?.value !== 1 && body?.value !== 0) throw failure(400, 'value: 1 или 0');
    const old = comment.reactions.get(user.id) ?? 0;
    comment.likesCount += (body.value === 1) - (old === 1);
    if (body.value === 0) comment.reactions.delete(user.id); else comment.reactions.set(user.id, 1);
    return { comment: viewOf(comment, user.id) };
  }, { auth: true });

  app.get('/api/posts/notifications', ({ headers, query, user }) => {
    kit().header(headers);
    const limit = query.limit === undefined ? 24 : Number(query.limit);
    if (!Number.isInteger(limit) || limit < 1 || limit > 50) throw failure(400, 'limit: от 1 до 50');
    if (query.type !== undefined && !NOTICE_KINDS.has(query.type)) throw failure(400, 'type: вид уведомлений');
    let start = 0;
    if (query.before !== undefined) {
      const found = /^p(\d+)\+b&c$/.exec(String(query.before));
      if (!found) throw failure(400, 'before: курсор');
      start = Number(found[1]);
    }
    const all = noticesOf(user.id);
    const items = all.filter((n) => query.type === undefined || n.type === query.type);
    const answer = { items: items.slice(start, start + limit), nextCursor: null, unreadCount: all.filter((n) => !n.readAt).length };
    if (start + limit < items.length) answer.nextCursor = `p${start + limit}+b&c`;
    return answer;
  }, { auth: true });

  // The badge's number: the reader's notices not read yet.
  app.get('/api/posts/notifications/summary', ({ headers, user }) => {
    kit().header(headers);
    return { unreadCount: noticesOf(user.id).filter((n) => !n.readAt).length };
  }, { auth: true });

  app.post('/api/posts/notifications/read-all', ({ headers, user }) => {
    kit().header(headers);
    const now = new Date(store.now()).toISOString();
    for (const notice of noticesOf(user.id)) notice.readAt ??= now;
    return { ok: true };
  }, { auth: true });

  app.post('/api/posts/notifications/:id/read', ({ headers, params, user }) => {
    kit().header(headers);
    const notice = noticesOf(user.id).find((n) => n._id === params.id);
    if (!notice) throw failure(404, 'Уведомление не найдено');
    notice.readAt ??= new Date(store.now()).toISOString();
    return { ok: true };
  }, { auth: true });

  app.get('/api/posts/moderation/my-decisions', ({ headers, user }) => {
    kit().header(headers);
    return { items: discussion().decisions.get(user.id) ?? [] };
  }, { auth: true });

  app.post('/api/posts/moderation/:id/appeal', ({ headers, params, body, user }) => {
    kit().header(headers);
    const decision = (discussion().decisions.get(user.id) ?? []).find((d) => d._id === params.id);
    if (!decision) throw failure(404, 'Решение не найдено');
    if (decision.appeal) throw failure(409, 'Апелляция уже подана');
    if (typeof body?.text !== 'string' || body.text.length > 3000) throw failure(400, 'text: до 3000 символов');
    decision.appeal = { status: 'pending', text: body.text };
    return { ok: true };
  }, { auth: true });

  app.get('/api/posts/follows', ({ headers, user }) => {
    kit().header(headers);
    const requests = kit().peopleList(user.id, 'requests').map((entry) => ({
      _id: entry.id, author: user.id, follower: entry.user.id, followerInfo: entry.user, status: 'pending', createdAt: at(60 * 27),
    }));
    return { items: [...requests, ...(discussion().settledFollows.get(user.id) ?? [])] };
  }, { auth: true });

  app.get('/api/posts/:pid/comments', ({ headers, params, query, user }) => {
    kit().header(headers);
    kit().postOf(params.pid);
    const start = query.cursor === undefined ? 0 : Number(query.cursor);
    if (!Number.isInteger(start) || start < 0) throw failure(400, 'cursor: курсор');
    const list = listOf(discussion(), params.pid);
    const items = list.slice(start, start + COMMENTS_PAGE).map((c) => viewOf(c, user.id));
    return { items, nextCursor: start + COMMENTS_PAGE < list.length ? String(start + COMMENTS_PAGE) : null };
  }, { auth: true });

  app.post('/api/posts/:pid/comments', ({ headers, params, body, user }) => {
    kit().header(headers);
    kit().write(user);
    const post = kit().postOf(params.pid);
    if (post.commentsPolicy === 'disabled') throw failure(403, 'Комментарии закрыты');
    if (typeof body?.text !== 'string' || body.text.length > 3000) throw failure(400, 'text: до 3000 символов');
    if (typeof body.clientId !== 'string' || !body.clientId) throw failure(400, 'clientId: обязателен');
    const list = listOf(discussion(), post.id);
    const repeated = list.find((c) => c.authorId === user.id && c.clientId === body.clientId);
    if (repeated) return { comment: viewOf(repeated, user.id) };
    const media = mediaOf(body.media ?? [], user.id);
    if ('parentId' in body && !list.some((c) => c.id === body.parentId)) throw failure(404, 'Комментарий не найден');
    const comment = addComment(discussion(), post.id, user.id, {
      text: body.text, media, clientId: body.clientId, createdAt: new Date(store.now()).toISOString(),
      ...('parentId' in body ? { parentId: body.parentId } : {}),
    });
    post.commentsCount = (post.commentsCount ?? 0) + 1;
    if (post.author.id !== user.id) {
      notify(post.author.id, { type: 'comment', actorInfo: person(user.id), text: `${userName(user.id)} прокомментировал(а) вашу публикацию`,
        preview: body.text, post: post.id, comment: comment.id });
    }
    return { comment: viewOf(comment, user.id) };
  }, { auth: true });

  app.post('/__test/posts/comments', ({ body }) => {
    if (typeof body?.postId !== 'string' || !Array.isArray(body.comments)) throw failure(400, 'postId, comments');
    kit().postOf(body.postId);
    const made = body.comments.map(({ userId, ...fields }, i) => {
      if (!store.user(userId)) throw failure(400, 'no such user');
      return addComment(discussion(), body.postId, userId, { createdAt: new Date(store.now() - i * 1000).toISOString(), ...fields },
        body.atStart === true);
    });
    return { ok: true, ids: made.map((c) => c.id) };
  });

  app.post('/__test/posts/notices', ({ body }) => {
    if (typeof body?.userId !== 'string' || !Array.isArray(body.notices)) throw failure(400, 'userId, notices');
    const list = noticesOf(body.userId);
    list.unshift(...body.notices.map((fields) => ({ _id: newId(), createdAt: new Date(store.now()).toISOString(), readAt: null, ...fields })));
    if (body.notices.length > 0)
      emitTo(deps, [body.userId], 'posts_notification', { id: list[0]._id, unreadCount: list.filter((n) => !n.readAt).length });
    return { ok: true, ids: body.notices.map((_, i) => list[i]._id) };
  });
}
