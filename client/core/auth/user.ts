import { asObject } from '../json';

/**
 * The signed-in user. The service's members are passed through as sent, not
 * validated; the types say what the service is expected to send.
 */
export interface User {
  id: string;
  name: string;
  email: string;
  /** "admin" and "vip" stand above subscriptions; anything else is an ordinary user. */
  role: string;
  /** Date-time text, or null when the service gave none. */
  emailVerifiedAt: string | null;
  createdAt: string | null;
}

/** The first member that is present and not null, else null. */
function firstPresent(object: Record<string, unknown>, ...keys: string[]): unknown {
  for (const key of keys) {
    const value = object[key];
    if (value !== undefined && value !== null) return value;
  }
  return null;
}

export function mapUser(value: unknown): User {
  const user = asObject(value);
  return {
    id: user.id as string,
    name: user.name as string,
    email: user.email as string,
    role: user.role as string,
    emailVerifiedAt: firstPresent(user, 'email_verified_at', 'emailVerifiedAt') as string | null,
    createdAt: firstPresent(user, 'created_at', 'createdAt') as string | null,
  };
}
