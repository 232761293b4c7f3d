// Health probe of the endpoint fail-over. Make it fail with
// POST /__test/fault {"route": "/api/cluster/health", "status": 503, "times": -1}.

export default function healthRoutes(app) {
  app.get('/api/cluster/health', () => ({ ok: true }));
}
