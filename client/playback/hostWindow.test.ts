import { beforeEach, describe, expect, it, vi } from 'vitest';
import { windowInsteadOfElementFullscreen } from './hostWindow';

const calls: string[] = [];
vi.mock('../core', () => ({
  invoke: vi.fn((command: string, args?: unknown) => {
    calls.push(`${command} ${JSON.stringify(args ?? null)}`);
    return Promise.resolve(null);
  }),
  isInsideHost: () => true,
  transformCallback: vi.fn(),
  unregisterCallback: vi.fn(),
}));

function page(fullscreenElement: Element | null) {
  return {
    fullscreenElement,
    exitFullscreen: vi.fn(() => {
      calls.push('exitFullscreen');
      return Promise.resolve();
    }),
  };
}

describe('the video view taking the fullscreen itself', () => {
  beforeEach(() => {
    calls.length = 0;
  });

  it('hands it to the window: the element leaves first, then the window goes fullscreen', async () => {
    const video = document.createElement('video');
    expect(await windowInsteadOfElementFullscreen(video, page(video))).toBe(true);
    expect(calls).toEqual(['exitFullscreen', 'plugin:window|set_fullscreen {"value":true}']);
  });

  it.each([
    ['nothing', null],
    ['another element', document.createElement('div')],
  ])('leaves things alone while %s is in fullscreen', async (_, other) => {
    const video = document.createElement('video');
    expect(await windowInsteadOfElementFullscreen(video, page(other))).toBe(false);
    expect(calls).toEqual([]);
  });
});
