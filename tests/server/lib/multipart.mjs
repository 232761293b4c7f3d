// A multipart/form-data body read into its plain fields and its files, as
// the chat forms (a new chat, an edited chat) send them with an avatar.

export function isMultipart(headers) {
  return /^multipart\/form-data/i.test(headers['content-type'] ?? '');
}

// { fields: {name: text}, files: {name: {name, bytes}}, order: [names as sent] };
// null without a boundary.
export function parseMultipart(headers, raw) {
  const boundary = /boundary="?([^";]+)"?/i.exec(headers['content-type'] ?? '')?.[1];
  if (!boundary) return null;
  const delimiter = Buffer.from(`--${boundary}`);
  const fields = {};
  const files = {};
  const order = [];
  let at = raw.indexOf(delimiter);
  while (at >= 0) {
    const next = raw.indexOf(delimiter, at + delimiter.length);
    if (next < 0) break;
    const part = raw.subarray(at + delimiter.length + 2, next - 2); // CR LF after the delimiter and before the next
    const split = part.indexOf('\r\n\r\n');
    if (split >= 0) {
      const head = part.subarray(0, split).toString('utf8');
      const name = /name="([^"]*)"/.exec(head)?.[1];
      const fileName = /filename="([^"]*)"/.exec(head)?.[1];
      const bytes = part.subarray(split + 4);
      if (name !== undefined) {
        order.push(name);
        if (fileName !== undefined) files[name] = { name: fileName, bytes };
        else fields[name] = bytes.toString('utf8');
      }
    }
    at = next;
  }
  return { fields, files, order };
}
