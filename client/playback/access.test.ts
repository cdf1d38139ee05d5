import { describe, expect, it } from 'vitest';
import { NO_SOURCE_MESSAGE, decideWatchView, needsSubscription } from './access';
import type { AccessInputs, ReadState } from './access';

const done: ReadState = { pending: false, error: null };
const loading: ReadState = { pending: true, error: null };
const failed = (message: string): ReadState => ({ pending: false, error: message });

const subscriber: AccessInputs = {
  title: done,
  authReady: true,
  policy: done,
  isFreeAccessEnabled: false,
  token: done,
  hasToken: true,
  role: 'user',
  subscription: done,
  hasActiveSubscription: true,
  external: done,
  choiceCount: 2,
};

describe('access decision', () => {
  it.each<[string, Partial<AccessInputs>, ReturnType<typeof decideWatchView>]>([
    ['an active subscriber plays', {}, { kind: 'player' }],
    ['the title loading', { title: loading }, { kind: 'loading' }],
    ['the sign-in state not restored yet', { authReady: false }, { kind: 'loading' }],
    ['the policy loading', { policy: loading }, { kind: 'loading' }],
    ['the token being read', { token: loading }, { kind: 'loading' }],
    ['the subscription loading', { subscription: loading }, { kind: 'loading' }],
    ['the external address loading', { external: loading }, { kind: 'loading' }],
    [
      'a title failure before anything else',
      { title: failed('t'), policy: failed('p'), hasToken: false },
      { kind: 'error', message: 't', retry: 'title' },
    ],
    [
      'a policy failure before the sign-in view',
      { policy: failed('p'), hasToken: false },
      { kind: 'error', message: 'p', retry: 'policy' },
    ],
    ['no token: sign in', { hasToken: false, hasActiveSubscription: false }, { kind: 'sign-in' }],
    [
      'free access does not spare signing in',
      { hasToken: false, isFreeAccessEnabled: true },
      { kind: 'sign-in' },
    ],
    [
      'a subscription failure',
      { subscription: failed('s'), hasActiveSubscription: false },
      { kind: 'error', message: 's', retry: 'subscription' },
    ],
    ['no active subscription', { hasActiveSubscription: false }, { kind: 'subscription' }],
    [
      'free access plays without a subscription, whatever its read did',
      { isFreeAccessEnabled: true, hasActiveSubscription: false, subscription: failed('s') },
      { kind: 'player' },
    ],
    ...(['vip', 'admin'] as const).map(
      (role): [string, Partial<AccessInputs>, ReturnType<typeof decideWatchView>] => [
        `the role ${role} plays without a subscription`,
        { role, hasActiveSubscription: false, subscription: loading },
        { kind: 'player' },
      ],
    ),
    [
      'an external address failure',
      { external: failed('x') },
      { kind: 'error', message: 'x', retry: 'external' },
    ],
    [
      'no file to play',
      { choiceCount: 0 },
      { kind: 'error', message: NO_SOURCE_MESSAGE, retry: null },
    ],
  ])('%s', (_name, change, expected) => {
    expect(decideWatchView({ ...subscriber, ...change })).toEqual(expected);
  });

  it.each([
    [true, false, 'user', true],
    [false, false, 'user', false],
    [true, true, 'user', false],
    [true, false, 'vip', false],
    [true, false, 'admin', false],
    [true, false, null, true],
  ])('subscription read: token %s, free %s, role %s -> %s', (token, free, role, expected) => {
    expect(needsSubscription(token, free, role)).toBe(expected);
  });
});
