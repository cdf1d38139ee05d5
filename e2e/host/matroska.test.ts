// Matroska in the real host under WebKitWebDriver (inside tools/desktop-session): a
// subscriber presses "تماشا" on a film whose first file is Matroska; the desktop media
// adapter turns it into fragmented MP4 appended to a media source. The first frame
// shows and the time moves on, a seek five minutes ahead plays from there, the audio
// and video buffered line up with the key packets, and the end of the film fires
// "ended". When :8080 is free the local service started here serves a 13-minute,
// low-bitrate 720p Matroska file as the film's first file; a service already there is
// used as it is, with its short clip (the seek then goes half way). At the end of a
// Matroska episode the next-episode button appears.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ALL_FORMATS, EncodedPacketSink, Input, UrlSource } from 'mediabunny';
import { localService, portInUse, SERVICE_PORT, waitFor } from './harness';
import { prepareLongMedia } from './matroska-media';
import { SERVICE_API } from './walk-support';
import { coreCaller, watchActions } from './watch-support';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const ENTRY = 'noralux://localhost/';
const FILM = 'the-last-orchard';
const SERIES = 'the-tehran-files';
const SUBSCRIBER = ['subscriber@noralux.local', 'noralux-subscriber'];

interface MediaFile {
  download_url: string;
}
interface Variant {
  audio_type: string;
  qualities: { quality: string; titles: { files: MediaFile[] }[] }[];
}

/** The page's video element and what its media source holds. */
interface Playing {
  src: string;
  currentTime: number;
  duration: number;
  paused: boolean;
  ended: boolean;
  readyState: number;
  size: [number, number];
  error: number | null;
  buffered: [number, number][];
  endings: number;
  endedEvents: number;
}

let driver: Driver;
let session: Session;
let actions: ReturnType<typeof watchActions>;
let token = '';
let startedMedia: string | undefined;
const service = localService(SERVICE_BIN, SERVICE_API);

/** Key packet times and the audio frame length of the film's Matroska file, read in Node. */
let file: { keys: number[]; frame: number; duration: number };

const script = <T>(body: string, ...args: unknown[]) => session.execute<T>(body, ...args);

const playing = () =>
  script<Playing | null>(
    `const video = document.querySelector('video');
     if (!video) return null;
     const ranges = [];
     for (let i = 0; i < video.buffered.length; i += 1) {
       ranges.push([video.buffered.start(i), video.buffered.end(i)]);
     }
     return { src: video.getAttribute('src') ?? '', currentTime: video.currentTime,
              duration: video.duration, paused: video.paused, ended: video.ended,
              readyState: video.readyState, size: [video.videoWidth, video.videoHeight],
              error: video.error ? video.error.code : null, buffered: ranges,
              endings: window.__endings ?? 0, endedEvents: window.__endedEvents ?? 0 };`,
  );

// Counts the media source's declared ends and the element's "ended" events; installed
// in the page before the player exists.
const WATCH_THE_END = `
  if (!window.__watchingEnd) {
    window.__watchingEnd = true;
    const endOfStream = MediaSource.prototype.endOfStream;
    MediaSource.prototype.endOfStream = function (...args) {
      window.__endings = (window.__endings ?? 0) + 1;
      return endOfStream.apply(this, args);
    };
    document.addEventListener('ended', () => {
      window.__endedEvents = (window.__endedEvents ?? 0) + 1;
    }, true);
  }`;

async function readFile(url: string): Promise<typeof file> {
  const input = new Input({
    source: new UrlSource(url, { requestInit: { headers: { Authorization: `Bearer ${token}` } } }),
    formats: ALL_FORMATS,
  });
  try {
    const video = await input.getPrimaryVideoTrack();
    const audio = await input.getPrimaryAudioTrack();
    if (!video || !audio) throw new Error('the film lacks a track');
    const keys: number[] = [];
    const sink = new EncodedPacketSink(video);
    for (let key = await sink.getFirstKeyPacket(); key; key = await sink.getNextKeyPacket(key)) {
      keys.push(key.timestamp);
    }
    const duration = (await input.getDurationFromMetadata()) ?? NaN;
    return { keys, frame: 1024 / audio.sampleRate, duration };
  } finally {
    input.dispose();
  }
}

/** The last key packet at or before `time`. */
const keyAtOrBefore = (time: number) => file.keys.filter((key) => key <= time).at(-1) ?? NaN;
/** Whether `time` lies within one audio frame of a key packet or of the end. */
const nearAKeyOrTheEnd = (time: number) =>
  [...file.keys, file.duration].some((key) => Math.abs(time - key) <= file.frame);

/** The buffered range that holds `time`. */
const rangeAt = (state: Playing | null, time: number) =>
  state?.buffered.find(([start, end]) => start <= time && time < end) ?? null;

/** Waits until the time moves on from where it is by `seconds`. */
async function playsOn(seconds: number): Promise<Playing | null> {
  const from = (await playing())?.currentTime ?? 0;
  return waitFor(
    playing,
    (state) => state !== null && !state.paused && state.currentTime > from + seconds,
    { tries: 300 },
  );
}

beforeAll(async () => {
  // With :8080 free the service started here gets the long film; a running one is used as is.
  if (!(await portInUse(SERVICE_PORT))) {
    startedMedia = process.env.NORALUX_SERVICE_MEDIA;
    process.env.NORALUX_SERVICE_MEDIA = prepareLongMedia();
  }
  await service.ensure();
  const core = await coreCaller();
  driver = await Driver.start();
  session = await driver.session(HOST_BIN, ['--automation']);
  await session.setTimeouts({ script: 30_000, pageLoad: 30_000 });
  await session.setWindowRect({ width: 1280, height: 800 });
  actions = watchActions(driver, session);
  // The session starts on the entry page (Driver.session waits for it).
  const signedIn = await core(session, 'login', ...SUBSCRIBER);
  expect(signedIn).toMatchObject({ ok: true });
  const stored = await session.executeAsync<string>(
    `const done = arguments[0];
     window.__NORALUX_IPC__.invoke('get_access_token', {}).then(done, () => done(''));`,
  );
  token = stored;
  const title = await fetch(`${SERVICE_API}/movies/${FILM}`, {
    headers: { Accept: 'application/json', Authorization: `Bearer ${token}` },
  });
  const downloads = ((await title.json()) as { data: { downloads: Variant[] } }).data.downloads;
  const first = downloads[0]?.qualities[0]?.titles[0]?.files[0]?.download_url ?? '';
  expect(first).toMatch(/\.mkv$/);
  file = await readFile(first);
  process.stdout.write(
    `Matroska film of ${file.duration.toFixed(0)} s, ${String(file.keys.length)} key packets\n`,
  );
}, 600_000); // the long film is made once (about a minute), the service's media maybe too

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session
    ?.executeAsync(
      `const done = arguments[0];
       window.__NORALUX_IPC__.invoke('clear_access_token', {}).then(done, done);`,
    )
    .catch(() => undefined);
  await session?.close();
  driver?.stop();
  service.stop();
  if (startedMedia === undefined) delete process.env.NORALUX_SERVICE_MEDIA;
  else process.env.NORALUX_SERVICE_MEDIA = startedMedia;
});

describe('Matroska in the real host', () => {
  it(
    'a subscriber presses "تماشا" and the Matroska film plays from a media source',
    { timeout: 180_000 },
    async () => {
      await session.navigate(`${ENTRY}title/${FILM}`);
      await script(WATCH_THE_END);
      await actions.clickText('تماشا');
      // On two busy cores the first start of the web view's media framework takes a while.
      const shown = await waitFor(
        playing,
        (state) => state !== null && (state.error !== null || state.readyState >= 2),
        { tries: 900 },
      );
      expect(shown?.error ?? null).toBeNull();
      expect(shown?.src).toMatch(/^blob:/);
      expect(shown?.size).toEqual([1280, 720]);
      expect(shown?.duration).toBeCloseTo(file.duration, 0);
      const moving = await playsOn(1);
      expect(moving?.paused).toBe(false);
      // The picture is on screen: the loading layer has gone.
      expect(
        await waitFor(
          () => script<boolean>(`return document.querySelector('[role="progressbar"]') !== null`),
          (layer) => !layer,
        ),
      ).toBe(false);
    },
  );

  it('audio and video buffered from the start meet at the key packets', async () => {
    const state = await waitFor(
      playing,
      (current) => (rangeAt(current, current?.currentTime ?? 0)?.[1] ?? 0) > 12,
    );
    const range = rangeAt(state, state?.currentTime ?? 0);
    expect(range).not.toBeNull();
    const [start, end] = range ?? [NaN, NaN];
    expect(Math.abs(start - (file.keys[0] ?? NaN))).toBeLessThanOrEqual(file.frame);
    expect(nearAKeyOrTheEnd(end)).toBe(true);
  });

  it('a seek five minutes ahead (half way in a short clip) plays on from there', async () => {
    const target = file.duration > 600 ? 300 : file.duration / 2;
    await script(`document.querySelector('video').currentTime = arguments[0]`, target);
    const state = await playsOn(1);
    expect(state?.currentTime).toBeGreaterThan(target + 1);
    expect(state?.currentTime).toBeLessThan(target + 30);
    // Audio and video begin together at a key packet (within one audio frame) and end
    // together at one. Five minutes ahead lies beyond what was appended: appending
    // restarted at the key packet before the new position.
    const range = rangeAt(state, state?.currentTime ?? 0);
    expect(range).not.toBeNull();
    const [start, end] = range ?? [NaN, NaN];
    expect(nearAKeyOrTheEnd(start)).toBe(true);
    expect(nearAKeyOrTheEnd(end)).toBe(true);
    if (target === 300)
      expect(Math.abs(start - keyAtOrBefore(target))).toBeLessThanOrEqual(file.frame);
  });

  it(
    'the end of the film fires "ended"; a seek back plays again',
    { timeout: 120_000 },
    async () => {
      await script(`document.querySelector('video').currentTime = arguments[0]`, file.duration - 6);
      const ended = await waitFor(playing, (state) => (state?.endedEvents ?? 0) > 0, {
        tries: 600,
      });
      expect(ended?.endedEvents).toBeGreaterThanOrEqual(1);
      expect(ended?.endings).toBeGreaterThanOrEqual(1);
      // It stays at the end, stopped, rather than waiting there for more data.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const after = await playing();
      expect(after).toMatchObject({ ended: true, paused: true, error: null });
      expect(after?.currentTime).toBeCloseTo(after?.duration ?? NaN, 1);

      const back = Math.min(40, file.duration / 3);
      await script(`document.querySelector('video').currentTime = arguments[0]`, back);
      await script(`document.querySelector('video').play()`);
      const again = await playsOn(1);
      expect(again?.ended).toBe(false);
      expect(again?.currentTime).toBeGreaterThan(back + 1);
      expect(again?.currentTime).toBeLessThan(back + 20);
    },
  );

  it(
    'at the end of a Matroska episode the next-episode button appears and opens the next one',
    { timeout: 180_000 },
    async () => {
      await session.navigate(`${ENTRY}watch/${SERIES}?season=1&episode=1`);
      const shown = await waitFor(
        playing,
        (state) => state !== null && (state.error !== null || state.readyState >= 2),
        { tries: 900 },
      );
      expect(shown?.src).toMatch(/^blob:/);
      await script(
        `const v = document.querySelector('video'); v.currentTime = v.duration - 4; v.play();`,
      );
      const nextButton = `//button[normalize-space(.)="قسمت بعد"]`;
      const offered = await waitFor(
        () =>
          script<boolean>(
            `return document.evaluate(arguments[0], document, null,
               XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue !== null`,
            nextButton,
          ),
        Boolean,
        { tries: 600 },
      );
      expect(offered).toBe(true);
      await actions.clickText('قسمت بعد');
      expect(
        await waitFor(
          () => session.url(),
          (url) => url.endsWith('episode=2'),
        ),
      ).toBe(`${ENTRY}watch/${SERIES}?season=1&episode=2`);
    },
  );
});
