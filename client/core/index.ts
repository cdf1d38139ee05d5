// The client core: service calls, sign-in, catalogue, access rules, live TV,
// comments and local histories. Framework-free.
export * from './api/client';
export { getApiBaseUrl, getServiceOrigin } from './api/config';
export * from './api/envelope';
export * from './api/errors';
export * from './api/transport';
export * from './auth/authService';
export * from './auth/authState';
export * from './auth/tokenStore';
export * from './auth/user';
export * from './catalog/catalogQuery';
export * from './catalog/catalogService';
export * from './catalog/title';
export * from './comments/commentService';
export * from './history/localHistory';
export * from './host/ipc';
export * from './live/liveService';
export * from './playback/playbackService';
export * from './subscription/accountKeys';
export * from './subscription/downloadGate';
export * from './subscription/subscriptionService';
