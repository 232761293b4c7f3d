// The signed list of origins the client may use.

export default function endpointRoutes(app, { endpoints }) {
  app.get('/api/client/endpoints', () => endpoints.document());
}
